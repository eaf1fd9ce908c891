/*
 * Gives registry-style keys over a RegistryStore kept in registry.sqlite under the machine root.
 * Each RegistryKey holds a shared store pointer, the store's numeric id for its key and its
 * backslash path from the root. The store pointer keeps the store alive while any key holds it.
 * Paths are split into components before they reach the store. The typed Get and Set helpers
 * encode values in registry byte layouts: UTF-16 with NUL terminators for strings, little-endian
 * integers for DWORD and QWORD. Store-facing calls on a key that is not open answer
 * ERROR_INVALID_HANDLE.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstring>

#include "platform/MachineRoot.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryStoreCache.h"
#include "platform/WideText.h"

namespace platform {
namespace {

// Splits a backslash-separated path. False when a component is empty.
bool SplitPath(std::u16string_view path, std::vector<std::u16string_view>& components) {
    // An empty path gives zero components and succeeds. DeleteKey rejects that case on its own.
    components.clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(u'\\', start);
        // When no backslash is left, end is npos, so substr takes the rest. "A\\B" gives A and B,
        // while "A\\\\B" or "A\\" yields an empty component and fails.
        const std::u16string_view component = path.substr(start, end - start);
        if (component.empty()) return false;
        components.push_back(component);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

std::u16string JoinPath(const std::u16string& base, std::u16string_view relative) {
    // The root key has an empty path, so its children get the bare relative path. Under
    // "Software", "X\\Y" becomes "Software\\X\\Y".
    if (base.empty()) return std::u16string(relative);
    if (relative.empty()) return base;
    std::u16string joined = base;
    joined += u'\\';
    joined += relative;
    return joined;
}

void AppendTextWithNul(std::vector<BYTE>& bytes, std::u16string_view text) {
    const auto encoded = ToUtf16LeBytes(text);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    // These two zero bytes form the UTF-16 NUL that ends each string, so u"ab" takes six bytes.
    bytes.push_back(0);
    bytes.push_back(0);
}

template <typename Integer>
std::vector<BYTE> LittleEndian(Integer value) {
    std::vector<BYTE> bytes(sizeof(Integer));
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        // Byte i holds bits 8i to 8i+7, so 0x12345678 becomes 78 56 34 12.
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    }
    return bytes;
}

template <typename Integer>
Integer FromLittleEndian(const std::vector<BYTE>& bytes) {
    Integer value = 0;
    // Reads exactly sizeof(Integer) bytes; callers check the vector's size first.
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        value |= static_cast<Integer>(bytes[i]) << (8 * i);
    }
    return value;
}

constexpr const char* kRegistryFileName = "registry.sqlite";

}  // namespace

std::optional<std::filesystem::path> RegistryDatabasePath() {
    auto root = MachineRoot();
    if (!root) return std::nullopt;
    // nullopt when no machine root is available.
    return *root / kRegistryFileName;
}

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

RegistryKey::RegistryKey(std::shared_ptr<RegistryStore> store, std::int64_t id, std::u16string path)
    : store_(std::move(store)), id_(id), path_(std::move(path)) {}

// Leaves the key closed and drops its share of the store.
void RegistryKey::Close() {
    store_.reset();
    id_ = 0;
    path_.clear();
}

LONG RegistryKey::OpenLocalMachine(RegistryKey& out) {
    out.Close();
    // The store already open at the root's path is found without making sure of the root first.
    if (const auto location = MachineRootLocation()) {
        std::shared_ptr<RegistryStore> store;
        // On a hit the already open store is reused; otherwise the call falls through to the
        // path-based overload.
        if (FindOpenRegistryStore(*location / kRegistryFileName, store)) {
            out = RegistryKey(std::move(store), RegistryStore::kRootId, u"");
            return ERROR_SUCCESS;
        }
    }
    const auto database = RegistryDatabasePath();
    // There is no machine root to put the database under.
    if (!database) return ERROR_CANTOPEN;
    return OpenLocalMachine(*database, out);
}

LONG RegistryKey::OpenLocalMachine(const std::filesystem::path& database, RegistryKey& out) {
    out.Close();
    std::shared_ptr<RegistryStore> store;
    // On failure `out` is still closed from the Close above, and the store's error is returned.
    if (const LONG result = AcquireRegistryStore(database, store); result != ERROR_SUCCESS) {
        return result;
    }
    out = RegistryKey(std::move(store), RegistryStore::kRootId, u"");
    return ERROR_SUCCESS;
}

LONG RegistryKey::Open(std::u16string_view path, RegistryKey& out) {
    // Open and Create go through a temporary root key that is released on return; `out` holds its
    // own store reference.
    RegistryKey machine;
    if (const LONG result = OpenLocalMachine(machine); result != ERROR_SUCCESS) {
        out.Close();
        return result;
    }
    return machine.OpenKey(path, out);
}

LONG RegistryKey::Create(std::u16string_view path, RegistryKey& out, DWORD* disposition) {
    RegistryKey machine;
    if (const LONG result = OpenLocalMachine(machine); result != ERROR_SUCCESS) {
        out.Close();
        return result;
    }
    return machine.CreateKey(path, out, disposition);
}

LONG RegistryKey::OpenKey(std::u16string_view path, RegistryKey& out) const {
    // `out` may be this very key: work on locals and assign at the end.
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitPath(path, components)) return ERROR_BAD_PATHNAME;
    std::int64_t id = 0;
    if (const LONG result = store_->OpenKey(id_, components, id); result != ERROR_SUCCESS) {
        // When `out` is this key, a failure leaves it open and unchanged; any other `out` is
        // closed.
        if (&out != this) out.Close();
        return result;
    }
    // store_ is copied, so parent and child share one store.
    out = RegistryKey(store_, id, JoinPath(path_, path));
    return ERROR_SUCCESS;
}

LONG RegistryKey::CreateKey(std::u16string_view path, RegistryKey& out, DWORD* disposition) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitPath(path, components)) return ERROR_BAD_PATHNAME;
    std::int64_t id = 0;
    // `disposition` passes through to the store unchanged.
    const LONG result = store_->CreateKey(id_, components, id, disposition);
    if (result != ERROR_SUCCESS) {
        if (&out != this) out.Close();
        return result;
    }
    out = RegistryKey(store_, id, JoinPath(path_, path));
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryValue(std::u16string_view name, DWORD* type, std::vector<BYTE>* data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    DWORD stored_type = REG_NONE;
    std::vector<BYTE> bytes;
    std::size_t length = 0;
    const LONG result = store_->QueryValue(id_, name, stored_type,
                                           data != nullptr ? kMaxRegistryValueBytes : 0, bytes,
                                           length);
    if (result != ERROR_SUCCESS) return result;
    // A stored value longer than kMaxRegistryValueBytes is reported as ERROR_BADDB instead of
    // being returned.
    if (data != nullptr && length > kMaxRegistryValueBytes) return ERROR_BADDB;
    if (type != nullptr) *type = stored_type;
    if (data != nullptr) *data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) const {
    // A buffer without a size could not be bounded.
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // Only as many bytes as the buffer holds are loaded; the length alone answers "too big".
    const std::size_t limit = data != nullptr ? *size : 0;
    DWORD stored_type = REG_NONE;
    std::vector<BYTE> bytes;
    std::size_t length = 0;
    const LONG result = store_->QueryValue(id_, name, stored_type, limit, bytes, length);
    if (result != ERROR_SUCCESS) return result;
    if (type != nullptr) *type = stored_type;
    if (size == nullptr) return ERROR_SUCCESS;
    // A length above 4 GiB is reported as 0xFFFFFFFF.
    const DWORD needed = static_cast<DWORD>(std::min<std::size_t>(length, 0xFFFFFFFF));
    if (data == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    // With *size 4 and a 10-byte value, *size becomes 10, ERROR_MORE_DATA is returned and `data`
    // is untouched.
    if (length > limit) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegistryKey::SetValue(std::u16string_view name, DWORD type, std::span<const BYTE> data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return store_->SetValue(id_, name, type, data);
}

LONG RegistryKey::DeleteValue(std::u16string_view name) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return store_->DeleteValue(id_, name);
}

LONG RegistryKey::SetString(std::u16string_view name, std::u16string_view text, DWORD type) const {
    // Only the two string types are accepted; this check comes before the open-key check.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes;
    AppendTextWithNul(bytes, text);
    return SetValue(name, type, bytes);
}

LONG RegistryKey::SetMultiString(std::u16string_view name,
                                 std::span<const std::u16string> texts) const {
    std::vector<BYTE> bytes;
    for (const std::u16string& text : texts) AppendTextWithNul(bytes, text);
    // The empty text adds the list's final NUL, so {"a","b"} is stored as a, NUL, b, NUL, NUL in
    // UTF-16.
    AppendTextWithNul(bytes, u"");
    return SetValue(name, REG_MULTI_SZ, bytes);
}

LONG RegistryKey::SetDword(std::u16string_view name, DWORD value) const {
    // Stored as four little-endian bytes.
    return SetValue(name, REG_DWORD, LittleEndian(value));
}

LONG RegistryKey::SetQword(std::u16string_view name, std::uint64_t value) const {
    return SetValue(name, REG_QWORD, LittleEndian(value));
}

LONG RegistryKey::SetBinary(std::u16string_view name, std::span<const BYTE> data) const {
    return SetValue(name, REG_BINARY, data);
}

LONG RegistryKey::GetString(std::u16string_view name, std::u16string& text) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    text = FromUtf16LeBytes(bytes);
    // Cuts at the first NUL, which drops the terminator and anything after it. With no NUL, find
    // gives npos and min keeps the whole text.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetMultiString(std::u16string_view name,
                                 std::vector<std::u16string>& texts) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
    texts.clear();
    const std::u16string units = FromUtf16LeBytes(bytes);
    std::size_t start = 0;
    while (start < units.size()) {
        // A last text without a NUL ends at units.size(). The loop also stops at the first empty
        // text, so entries after an empty one are not returned.
        const std::size_t end = std::min(units.find(u'\0', start), units.size());
        if (end == start) break;  // the empty text that ends the list
        texts.emplace_back(units.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetDword(std::u16string_view name, DWORD& value) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_DWORD) return ERROR_UNSUPPORTED_TYPE;
    // Checking the size first keeps FromLittleEndian from reading past shorter data.
    if (bytes.size() != sizeof(DWORD)) return ERROR_INVALID_DATA;
    value = FromLittleEndian<DWORD>(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetQword(std::u16string_view name, std::uint64_t& value) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_QWORD) return ERROR_UNSUPPORTED_TYPE;
    if (bytes.size() != sizeof(std::uint64_t)) return ERROR_INVALID_DATA;
    value = FromLittleEndian<std::uint64_t>(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::GetBinary(std::u16string_view name, std::vector<BYTE>& data) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    if (const LONG result = QueryValue(name, &type, &bytes); result != ERROR_SUCCESS) return result;
    if (type != REG_BINARY) return ERROR_UNSUPPORTED_TYPE;
    data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::DeleteKey(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    // An empty path would name this key itself and is refused here; DeleteTree instead passes zero
    // components to the store.
    if (path.empty() || !SplitPath(path, components)) return ERROR_BAD_PATHNAME;
    return store_->DeleteKey(id_, components, /*recursive=*/false);
}

LONG RegistryKey::DeleteTree(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitPath(path, components)) return ERROR_BAD_PATHNAME;
    return store_->DeleteKey(id_, components, /*recursive=*/true);
}

LONG RegistryKey::EnumKey(DWORD index, std::u16string& name) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // The store decides the order and the return code once `index` runs past the last subkey.
    return store_->EnumKey(id_, index, name);
}

LONG RegistryKey::EnumValue(DWORD index, std::u16string& name, DWORD* type,
                            std::vector<BYTE>* data) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return store_->EnumValue(id_, index, name, type, data);
}

LONG RegistryKey::QueryInfo(DWORD* subkey_count, DWORD* value_count) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return store_->QueryInfo(id_, subkey_count, value_count);
}

// A closed key answers 0.
std::uint64_t RegistryKey::ChangeStamp() const { return IsOpen() ? store_->ChangeStamp() : 0; }

}  // namespace platform
