// platform::RegistryKey over the system's registry (advapi32).
#include <algorithm>
#include <cstring>

#include "platform/Registry.h"
#include "platform/RegistryPath.h"
#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

// OpenBelow tries this combined access first; CreateKey asks only for it.
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

HKEY AsKey(const std::shared_ptr<void>& key) { return static_cast<HKEY>(key.get()); }

// Owns an opened key; the predefined root is never closed.
std::shared_ptr<void> OwnKey(HKEY key) {
    // The deleter closes the handle only when the last shared owner lets go.
    return std::shared_ptr<void>(key,
                                 [](void* handle) { ::RegCloseKey(static_cast<HKEY>(handle)); });
}

std::shared_ptr<void> LocalMachineRoot() {
    // Every Open and Create starts from this predefined root; its no-op deleter keeps it from ever
    // being closed, and its path is empty.
    return std::shared_ptr<void>(static_cast<void*>(HKEY_LOCAL_MACHINE), [](void*) {});
}

// A name as the system reads it: NUL-terminated.
std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

// Only CreateKey checks the length of each component; OpenKey leaves over-long names to the
// system.
bool ComponentsFit(const std::vector<std::u16string_view>& components) {
    return std::all_of(components.begin(), components.end(), [](std::u16string_view component) {
        return component.size() <= kMaxRegistryKeyNameChars;
    });
}

// Opens `path` below `parent` for reading and writing, or for reading where writing is refused.
LONG OpenBelow(HKEY parent, const std::u16string& path, HKEY& opened) {
    // On ERROR_ACCESS_DENIED it retries read-only, so a key may open without write access and
    // later writes then fail with the system's error; any other error is returned as is.
    LONG result = ::RegOpenKeyExW(parent, win32::AsWin32(path), 0, kReadWrite, &opened);
    if (result == ERROR_ACCESS_DENIED) {
        result = ::RegOpenKeyExW(parent, win32::AsWin32(path), 0, KEY_READ, &opened);
    }
    return result;
}

}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

RegistryKey::RegistryKey(std::shared_ptr<void> key, std::u16string path)
    : key_(std::move(key)), path_(std::move(path)) {}

// This drops only this key's reference; the handle closes once no other owner of the shared
// pointer remains.
void RegistryKey::Close() {
    key_.reset();
    path_.clear();
}

LONG RegistryKey::OpenLocalMachine(RegistryKey& out) {
    out = RegistryKey(LocalMachineRoot(), u"");
    return ERROR_SUCCESS;
}

LONG RegistryKey::Open(std::u16string_view path, RegistryKey& out) {
    RegistryKey machine;
    (void)OpenLocalMachine(machine);
    return machine.OpenKey(path, out);
}

LONG RegistryKey::Create(std::u16string_view path, RegistryKey& out, DWORD* disposition) {
    RegistryKey machine;
    (void)OpenLocalMachine(machine);
    return machine.CreateKey(path, out, disposition);
}

LONG RegistryKey::OpenKey(std::u16string_view path, RegistryKey& out) const {
    // `out` may be this very key: work on locals and assign at the end.
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    // The path is only validated here; the whole path goes to the system in one call.
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    HKEY opened = nullptr;
    if (const LONG result = OpenBelow(AsKey(key_), Terminated(path), opened);
        result != ERROR_SUCCESS) {
        // Another target is closed so that it keeps no earlier key after a failure; when the
        // target is this key, the key stays as it was.
        if (&out != this) out.Close();
        return result;
    }
    // The assignment comes after the new handle is owned, so a target that is this key releases
    // its old handle only then; the new path is the parent's path joined with the path given.
    out = RegistryKey(OwnKey(opened), JoinRegistryPath(path_, path));
    return ERROR_SUCCESS;
}

LONG RegistryKey::CreateKey(std::u16string_view path, RegistryKey& out, DWORD* disposition) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    if (!ComponentsFit(components)) return ERROR_INVALID_PARAMETER;
    HKEY created = nullptr;
    Win32Dword systemDisposition = 0;
    // The key is non-volatile, and unlike OpenKey there is no read-only fallback. The system's
    // disposition tells whether the key was made or already existed.
    const LONG result = ::RegCreateKeyExW(AsKey(key_), win32::AsWin32(Terminated(path)), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, kReadWrite, nullptr, &created,
                                          &systemDisposition);
    if (result != ERROR_SUCCESS) {
        if (&out != this) out.Close();
        return result;
    }
    if (disposition != nullptr) *disposition = static_cast<DWORD>(systemDisposition);
    out = RegistryKey(OwnKey(created), JoinRegistryPath(path_, path));
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryValue(std::u16string_view name, DWORD* type, std::vector<BYTE>* data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    const std::u16string valueName = Terminated(name);
    std::vector<BYTE> bytes;
    Win32Dword storedType = REG_NONE;
    // The value may grow between the size query and the read: ask again until it fits.
    for (;;) {
        Win32Dword size = static_cast<Win32Dword>(bytes.size());
        const LONG result =
            ::RegQueryValueExW(AsKey(key_), win32::AsWin32(valueName), nullptr, &storedType,
                               bytes.empty() ? nullptr : bytes.data(), &size);
        // The first pass sends no buffer and learns the size. When data is wanted, the buffer is
        // grown to that size and the read repeated; ERROR_MORE_DATA repeats it with the larger
        // size. For example, 0 bytes gives a reported size of 12, the buffer grows to 12 and the
        // read succeeds. With data null, the first success ends the loop with only the type.
        if (result == ERROR_MORE_DATA ||
            (result == ERROR_SUCCESS && bytes.empty() && size > 0 && data != nullptr)) {
            // An implausibly large size is reported as ERROR_BADDB rather than allocated.
            if (size > kMaxRegistryValueBytes) return ERROR_BADDB;
            bytes.resize(size);
            continue;
        }
        if (result != ERROR_SUCCESS) return result;
        // The buffer is trimmed to what was written, in case the value shrank between passes.
        bytes.resize(std::min<std::size_t>(bytes.size(), size));
        break;
    }
    if (type != nullptr) *type = static_cast<DWORD>(storedType);
    if (data != nullptr) *data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) const {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Win32Dword storedType = REG_NONE;
    // The system gets the caller's capacity and returns the needed or written size;
    // ERROR_MORE_DATA reaches the caller along with that size and the type.
    Win32Dword systemSize = size != nullptr ? *size : 0;
    const LONG result =
        ::RegQueryValueExW(AsKey(key_), win32::AsWin32(Terminated(name)), nullptr, &storedType,
                           data, size != nullptr ? &systemSize : nullptr);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
    if (type != nullptr) *type = static_cast<DWORD>(storedType);
    if (size != nullptr) *size = static_cast<DWORD>(systemSize);
    return result;
}

LONG RegistryKey::SetValue(std::u16string_view name, DWORD type, std::span<const BYTE> data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // Over-long names or data are refused here before any call to the system.
    if (name.size() > kMaxRegistryValueNameChars || data.size() > kMaxRegistryValueBytes) {
        return ERROR_INVALID_PARAMETER;
    }
    return ::RegSetValueExW(AsKey(key_), win32::AsWin32(Terminated(name)), 0, type, data.data(),
                            static_cast<Win32Dword>(data.size()));
}

LONG RegistryKey::DeleteValue(std::u16string_view name) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return ::RegDeleteValueW(AsKey(key_), win32::AsWin32(Terminated(name)));
}

LONG RegistryKey::DeleteKey(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    // An empty path is refused; the system deletes only a key without subkeys, and DeleteTree
    // handles the rest.
    if (path.empty() || !SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    return ::RegDeleteKeyW(AsKey(key_), win32::AsWin32(Terminated(path)));
}

LONG RegistryKey::DeleteTree(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    // With an empty path, the system removes this key's subkeys and values but keeps the key
    // itself.
    if (path.empty()) return ::RegDeleteTreeW(AsKey(key_), nullptr);
    // RegDeleteTreeW empties the key; the key itself goes after it.
    const std::u16string subkey = Terminated(path);
    if (const LONG result = ::RegDeleteTreeW(AsKey(key_), win32::AsWin32(subkey));
        result != ERROR_SUCCESS) {
        return result;
    }
    const LONG result = ::RegDeleteKeyW(AsKey(key_), win32::AsWin32(subkey));
    // A key that is already gone by this step counts as deleted.
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG RegistryKey::EnumKey(DWORD index, std::u16string& name) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // The buffer holds the longest name plus its NUL; on return, length counts the characters
    // without the NUL.
    wchar_t buffer[kMaxRegistryKeyNameChars + 1] = {};
    Win32Dword length = kMaxRegistryKeyNameChars + 1;
    const LONG result =
        ::RegEnumKeyExW(AsKey(key_), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) return result;
    name = win32::FromWin32(buffer, length);
    return ERROR_SUCCESS;
}

LONG RegistryKey::EnumValue(DWORD index, std::u16string& name, DWORD* type,
                            std::vector<BYTE>* data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // The name buffer is fixed at the longest value name, and only the data buffer grows between
    // passes.
    std::wstring nameBuffer(kMaxRegistryValueNameChars + 1, L'\0');
    std::vector<BYTE> bytes;
    Win32Dword storedType = REG_NONE;
    for (;;) {
        Win32Dword nameLength = static_cast<Win32Dword>(nameBuffer.size());
        Win32Dword size = static_cast<Win32Dword>(bytes.size());
        const LONG result =
            ::RegEnumValueW(AsKey(key_), index, nameBuffer.data(), &nameLength, nullptr,
                            &storedType, data != nullptr && !bytes.empty() ? bytes.data() : nullptr,
                            data != nullptr ? &size : nullptr);
        if (data != nullptr &&
            (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && bytes.empty() && size > 0))) {
            if (size > kMaxRegistryValueBytes) return ERROR_BADDB;
            bytes.resize(size);
            continue;
        }
        if (result != ERROR_SUCCESS) return result;
        name = win32::FromWin32(nameBuffer.data(), nameLength);
        bytes.resize(std::min<std::size_t>(bytes.size(), size));
        break;
    }
    if (type != nullptr) *type = static_cast<DWORD>(storedType);
    if (data != nullptr) *data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryInfo(DWORD* subkey_count, DWORD* value_count) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Win32Dword subkeys = 0;
    Win32Dword values = 0;
    const LONG result =
        ::RegQueryInfoKeyW(AsKey(key_), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                           &values, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) return result;
    if (subkey_count != nullptr) *subkey_count = static_cast<DWORD>(subkeys);
    if (value_count != nullptr) *value_count = static_cast<DWORD>(values);
    return ERROR_SUCCESS;
}

// The system tells no change counter: callers read the registry each time, which is what the
// system's own registry cache is for.
std::uint64_t RegistryKey::ChangeStamp() const { return 0; }

}  // namespace platform
