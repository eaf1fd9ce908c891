// The HKEY_LOCAL_MACHINE tree, persisted in one SQLite database <machine root>/registry.sqlite.
//
// Keys form a tree below HKEY_LOCAL_MACHINE and are named by backslash-separated paths such as
// u"Software\\korvexTapi". Key and value names compare without regard to case (FoldCase in
// WideText.h) and keep the spelling they were created with. The default value of a key has the
// empty name. Value data are stored as the writer gave them: texts (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) as UTF-16LE bytes with their NUL(s) when the writer included them.
//
// Several processes (provider, configuration library, installer) use the store at once. Every
// change runs in its own BEGIN IMMEDIATE transaction with a busy time-out, so concurrent writers
// wait for each other and nothing written is lost. Every function returns a Win32 error code;
// a store that cannot be opened or is corrupt gives ERROR_CANTOPEN or ERROR_BADDB, never a crash.
//
// Store errors map to codes as follows: not a database / corrupt -> ERROR_BADDB; cannot open the
// file -> ERROR_CANTOPEN; read-only or permission -> ERROR_ACCESS_DENIED; anything else (I/O,
// busy after the time-out, disk full) -> ERROR_REGISTRY_IO_FAILED.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// What `CreateKey` did.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

namespace platform {

// What the store refuses, as Windows does (ERROR_INVALID_PARAMETER): a key name (one path
// component) longer than 255 characters, a value name longer than 16,383 characters, and value
// data longer than 1 MiB (the registry's own advice is to keep anything near that in a file).
inline constexpr std::size_t kMaxRegistryKeyNameChars = 255;
inline constexpr std::size_t kMaxRegistryValueNameChars = 16383;
inline constexpr std::size_t kMaxRegistryValueBytes = std::size_t{1} << 20;

class RegistryStore;

// The file of the registry store under the current machine root; empty when there is no root.
std::optional<std::filesystem::path> RegistryDatabasePath();

// An open registry key: the stand-in for an HKEY, closed when destroyed.
//
// Thread-compatible object over a thread-safe store: all keys of one database file in a process
// share one database connection, kept open and guarded by the store's own mutex, so different
// keys may be used on different threads; one key object must not be moved or assigned while
// another thread uses it.
// A key deleted (by anyone) while open answers ERROR_KEY_DELETED.
//
// Paths: components separated by single backslashes; an empty path means the key itself; an
// empty component (leading, trailing or doubled backslash) gives ERROR_BAD_PATHNAME.
class RegistryKey {
public:
    RegistryKey();  // not open
    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    // ---- Opening ----------------------------------------------------------------------------

    // HKEY_LOCAL_MACHINE of the current machine root's store (created when absent).
    [[nodiscard]] static LONG OpenLocalMachine(RegistryKey& out);
    // HKEY_LOCAL_MACHINE of the store in `database` (created when absent).
    [[nodiscard]] static LONG OpenLocalMachine(const std::filesystem::path& database,
                                               RegistryKey& out);

    // Shortcuts for OpenLocalMachine followed by OpenKey / CreateKey.
    [[nodiscard]] static LONG Open(std::u16string_view path, RegistryKey& out);
    [[nodiscard]] static LONG Create(std::u16string_view path, RegistryKey& out,
                                     DWORD* disposition = nullptr);

    // Opens an existing key below this one; ERROR_FILE_NOT_FOUND when any component is absent.
    [[nodiscard]] LONG OpenKey(std::u16string_view path, RegistryKey& out) const;

    // Opens the key below this one, creating it and every missing parent. `disposition`, when
    // given, receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY (for the last component).
    // ERROR_INVALID_PARAMETER when a component is longer than kMaxRegistryKeyNameChars.
    [[nodiscard]] LONG CreateKey(std::u16string_view path, RegistryKey& out,
                                 DWORD* disposition = nullptr) const;

    bool IsOpen() const { return store_ != nullptr; }
    void Close();

    // The path from HKEY_LOCAL_MACHINE, in the spellings used to open it ("" for the root).
    const std::u16string& Path() const { return path_; }

    // ---- Values: the byte form ----------------------------------------------------------------

    // Reads a value's type and bytes. ERROR_FILE_NOT_FOUND when absent; ERROR_BADDB for data
    // beyond kMaxRegistryValueBytes, which only a damaged store holds.
    [[nodiscard]] LONG QueryValue(std::u16string_view name, DWORD* type,
                                  std::vector<BYTE>* data) const;

    // RegQueryValueEx semantics. `type` (optional) receives the type. When `data` is null,
    // `*size` receives the size in bytes. When `*size` is smaller than the value, `*size`
    // receives the size and the result is ERROR_MORE_DATA (`data` is left unchanged). Otherwise
    // the bytes are copied and `*size` is set to their count. `size` may be null only when `data`
    // is null too (ERROR_INVALID_PARAMETER otherwise). At most `*size` bytes are ever loaded:
    // a value too big for the buffer costs no more than a small one.
    [[nodiscard]] LONG QueryValue(std::u16string_view name, DWORD* type, BYTE* data,
                                  DWORD* size) const;

    // Creates or replaces a value. The bytes are stored exactly as given. ERROR_INVALID_PARAMETER
    // for a name or data beyond the bounds above.
    [[nodiscard]] LONG SetValue(std::u16string_view name, DWORD type,
                                std::span<const BYTE> data) const;

    // ERROR_FILE_NOT_FOUND when absent.
    [[nodiscard]] LONG DeleteValue(std::u16string_view name) const;

    // ---- Values: typed convenience ----------------------------------------------------------

    // Stores the text as UTF-16LE with one terminating NUL. `type` is REG_SZ or REG_EXPAND_SZ.
    [[nodiscard]] LONG SetString(std::u16string_view name, std::u16string_view text,
                                 DWORD type = REG_SZ) const;
    // Stores each text with its NUL, then one more NUL.
    [[nodiscard]] LONG SetMultiString(std::u16string_view name,
                                      std::span<const std::u16string> texts) const;
    [[nodiscard]] LONG SetDword(std::u16string_view name, DWORD value) const;
    [[nodiscard]] LONG SetQword(std::u16string_view name, std::uint64_t value) const;
    [[nodiscard]] LONG SetBinary(std::u16string_view name, std::span<const BYTE> data) const;

    // A REG_SZ or REG_EXPAND_SZ value (not expanded), up to its first NUL (an odd last byte is
    // ignored). Other types: ERROR_UNSUPPORTED_TYPE.
    [[nodiscard]] LONG GetString(std::u16string_view name, std::u16string& text) const;
    // A REG_MULTI_SZ value: the texts before the empty one that ends the list.
    [[nodiscard]] LONG GetMultiString(std::u16string_view name,
                                      std::vector<std::u16string>& texts) const;
    // REG_DWORD of exactly 4 bytes (REG_QWORD of exactly 8). Another type:
    // ERROR_UNSUPPORTED_TYPE; the right type with another size: ERROR_INVALID_DATA.
    [[nodiscard]] LONG GetDword(std::u16string_view name, DWORD& value) const;
    [[nodiscard]] LONG GetQword(std::u16string_view name, std::uint64_t& value) const;
    // A REG_BINARY value. Other types: ERROR_UNSUPPORTED_TYPE.
    [[nodiscard]] LONG GetBinary(std::u16string_view name, std::vector<BYTE>& data) const;

    // ---- Deleting keys ----------------------------------------------------------------------

    // Deletes the key at `path` below this one, with its values, when it has no subkeys
    // (ERROR_ACCESS_DENIED otherwise, as RegDeleteKey). ERROR_FILE_NOT_FOUND when absent;
    // ERROR_BAD_PATHNAME for an empty path.
    [[nodiscard]] LONG DeleteKey(std::u16string_view path) const;

    // Deletes the key at `path` with everything below it, in one transaction. An empty path
    // deletes every value and subkey of this key but keeps the key itself (as RegDeleteTree).
    [[nodiscard]] LONG DeleteTree(std::u16string_view path) const;

    // ---- Enumeration ------------------------------------------------------------------------

    // The name of the `index`th subkey, in case-insensitive name order; ERROR_NO_MORE_ITEMS past
    // the end. Indices are stable only while nobody adds or deletes subkeys.
    [[nodiscard]] LONG EnumKey(DWORD index, std::u16string& name) const;

    // The `index`th value in order of creation; `type` and `data` are optional.
    // ERROR_NO_MORE_ITEMS past the end.
    [[nodiscard]] LONG EnumValue(DWORD index, std::u16string& name, DWORD* type = nullptr,
                                 std::vector<BYTE>* data = nullptr) const;

    // Counts of direct subkeys and values.
    [[nodiscard]] LONG QueryInfo(DWORD* subkey_count, DWORD* value_count) const;

    // ---- Change stamp -------------------------------------------------------------------------

    // A number that stays the same while nothing in this key's store has changed (in any
    // process), or 0 when that cannot be told (no key, or a change is being made). A caller that
    // reads a value very often may keep what it read between two equal stamps other than 0 and
    // use it for as long as the stamp stays the same.
    [[nodiscard]] std::uint64_t ChangeStamp() const;

private:
    RegistryKey(std::shared_ptr<RegistryStore> store, std::int64_t id, std::u16string path);

    std::shared_ptr<RegistryStore> store_;
    std::int64_t id_ = 0;
    std::u16string path_;
};

}  // namespace platform
