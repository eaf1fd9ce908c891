// The registry's SQLite store, shared by the RegistryKey objects opened from one another.
// Private to platform/: use Registry.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryGeneration.h"
#include "platform/RegistryReadCache.h"
#include "platform/SqliteDatabase.h"
#include "platform/Types.h"

namespace platform {

// One connection to registry.sqlite. Keys are rows identified by a never-reused id; id 0 is
// HKEY_LOCAL_MACHINE, which has no row and always exists.
//
// Key look-ups and value reads are answered from memory (RegistryReadCache) while the store's
// change counter (RegistryGeneration), which every writer in every process advances around its
// commit, shows no change since they were read; otherwise from the database, and the answer is
// kept when the counter stayed settled and unchanged across the read. Every change runs inside
// the counter's bracket; after a value written or deleted by this store, when the counter shows
// no other change between, the answers in memory stay, with that value's new one. Enumerations
// and counts always read the database.
//
// Thread-safe: every operation that uses the connection holds `mutex_`; an answer from memory
// takes only the cache's own lock. Changes run in BEGIN IMMEDIATE transactions, so other
// processes' writers are waited for (busy time-out). Operations return Win32 error codes (see
// Registry.h for the mapping of store errors).
class RegistryStore {
public:
    static constexpr std::int64_t kRootId = 0;

    // Opens (creating when needed) the store in `database`.
    [[nodiscard]] static LONG Open(const std::filesystem::path& database,
                                   std::shared_ptr<RegistryStore>& out);

    [[nodiscard]] LONG OpenKey(std::int64_t parent, std::span<const std::u16string_view> path,
                               std::int64_t& id);
    [[nodiscard]] LONG CreateKey(std::int64_t parent, std::span<const std::u16string_view> path,
                                 std::int64_t& id, DWORD* disposition);
    // `recursive` false: only a key without subkeys. An empty path with `recursive` clears the
    // parent's contents.
    [[nodiscard]] LONG DeleteKey(std::int64_t parent, std::span<const std::u16string_view> path,
                                 bool recursive);

    // The value's type and length in bytes, and its bytes when the length is at most `limit`
    // (else `data` is left empty without the bytes ever being loaded).
    [[nodiscard]] LONG QueryValue(std::int64_t key, std::u16string_view name, DWORD& type,
                                  std::size_t limit, std::vector<BYTE>& data,
                                  std::size_t& length);
    [[nodiscard]] LONG SetValue(std::int64_t key, std::u16string_view name, DWORD type,
                                std::span<const BYTE> data);
    [[nodiscard]] LONG DeleteValue(std::int64_t key, std::u16string_view name);

    [[nodiscard]] LONG EnumKey(std::int64_t key, DWORD index, std::u16string& name);
    [[nodiscard]] LONG EnumValue(std::int64_t key, DWORD index, std::u16string& name, DWORD* type,
                                 std::vector<BYTE>* data);
    [[nodiscard]] LONG QueryInfo(std::int64_t key, DWORD* subkeys, DWORD* values);

    // The change counter's settled word plus one, or 0 when it is unsettled or there is none
    // (RegistryKey::ChangeStamp).
    [[nodiscard]] std::uint64_t ChangeStamp() const;

private:
    RegistryStore() = default;

    LONG InitialiseSchemaLockHeld();
    // Runs `sql` (?1 the key, ?2 the index) to its row: ERROR_SUCCESS with the statement on the
    // row, ERROR_NO_MORE_ITEMS past the end of a live key, or the error.
    LONG StepToIndexLockHeld(const char* sql, std::int64_t key, DWORD index,
                             SqliteStatement& statement);
    LONG KeyExistsLockHeld(std::int64_t key);  // ERROR_SUCCESS, ERROR_KEY_DELETED or a store error
    LONG FindChildLockHeld(std::int64_t parent, std::u16string_view name, std::int64_t& id);
    LONG ResolveLockHeld(std::int64_t parent, std::span<const std::u16string_view> path,
                         std::int64_t& id);
    LONG DeleteSubtreeLockHeld(std::int64_t key, bool keep_key);
    LONG CountLockHeld(const char* sql, std::int64_t key, DWORD& count);
    LONG QueryValueLockHeld(std::int64_t key, std::u16string_view name, DWORD& type,
                            std::size_t limit, std::vector<BYTE>& data, std::size_t& length);
    // The counter's word before a read from the database whose answer may be kept, after a
    // recovery from dead writers when it is unsettled; nullopt when there is no counter.
    std::optional<std::uint64_t> GenerationBeforeReadLockHeld();
    // True when an answer read after `before` may be kept: settled, and no change since.
    bool UnchangedSince(const std::optional<std::uint64_t>& before) const;
    // The counter's word before a change of this store's own; nullopt when there is none.
    std::optional<std::uint64_t> GenerationBeforeChangeLockHeld() const;
    // After a successful change of one value begun at `before`: when no other change came
    // between, the answers kept in memory stay, with the value's new answer.
    void CarryOverLockHeld(const std::optional<std::uint64_t>& before, std::int64_t key,
                           std::u16string_view name, LONG result, DWORD type,
                           std::span<const BYTE> data);
    LONG SetValueLockHeld(std::int64_t key, std::u16string_view name, DWORD type,
                          std::span<const BYTE> data);
    LONG DeleteValueLockHeld(std::int64_t key, std::u16string_view name);

    std::mutex mutex_;
    SqliteDatabase db_;  // guarded by mutex_
    std::unique_ptr<RegistryGeneration> generation_;  // set by Open; null: nothing is kept
    RegistryReadCache cache_;
};

// Maps an SQLite result code to the Win32 error code the registry reports.
LONG RegistryErrorFromSqlite(int sqlite_result);

}  // namespace platform
