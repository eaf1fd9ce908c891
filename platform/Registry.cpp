#include "platform/Registry.h"

#include <algorithm>
#include <cstring>

#include "platform/MachineRoot.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryStoreCache.h"
#include "platform/WideText.h"

namespace platform {
namespace {

constexpr const char* kRegistryFileName = "registry.sqlite";

}  // namespace

std::optional<std::filesystem::path> RegistryDatabasePath() {
    auto root = MachineRoot();
    if (!root) return std::nullopt;
    return *root / kRegistryFileName;
}

RegistryKey::RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

RegistryKey::RegistryKey(std::shared_ptr<RegistryStore> store, std::int64_t id, std::u16string path)
    : store_(std::move(store)), id_(id), path_(std::move(path)) {}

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
        if (FindOpenRegistryStore(*location / kRegistryFileName, store)) {
            out = RegistryKey(std::move(store), RegistryStore::kRootId, u"");
            return ERROR_SUCCESS;
        }
    }
    const auto database = RegistryDatabasePath();
    if (!database) return ERROR_CANTOPEN;
    return OpenLocalMachine(*database, out);
}

LONG RegistryKey::OpenLocalMachine(const std::filesystem::path& database, RegistryKey& out) {
    out.Close();
    std::shared_ptr<RegistryStore> store;
    if (const LONG result = AcquireRegistryStore(database, store); result != ERROR_SUCCESS) {
        return result;
    }
    out = RegistryKey(std::move(store), RegistryStore::kRootId, u"");
    return ERROR_SUCCESS;
}

LONG RegistryKey::Open(std::u16string_view path, RegistryKey& out) {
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
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    std::int64_t id = 0;
    if (const LONG result = store_->OpenKey(id_, components, id); result != ERROR_SUCCESS) {
        if (&out != this) out.Close();
        return result;
    }
    out = RegistryKey(store_, id, JoinRegistryPath(path_, path));
    return ERROR_SUCCESS;
}

LONG RegistryKey::CreateKey(std::u16string_view path, RegistryKey& out, DWORD* disposition) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    std::int64_t id = 0;
    const LONG result = store_->CreateKey(id_, components, id, disposition);
    if (result != ERROR_SUCCESS) {
        if (&out != this) out.Close();
        return result;
    }
    out = RegistryKey(store_, id, JoinRegistryPath(path_, path));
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
    if (data != nullptr && length > kMaxRegistryValueBytes) return ERROR_BADDB;
    if (type != nullptr) *type = stored_type;
    if (data != nullptr) *data = std::move(bytes);
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) const {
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
    const DWORD needed = static_cast<DWORD>(std::min<std::size_t>(length, 0xFFFFFFFF));
    if (data == nullptr) {
        *size = needed;
        return ERROR_SUCCESS;
    }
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

LONG RegistryKey::DeleteKey(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (path.empty() || !SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    return store_->DeleteKey(id_, components, /*recursive=*/false);
}

LONG RegistryKey::DeleteTree(std::u16string_view path) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string_view> components;
    if (!SplitRegistryPath(path, components)) return ERROR_BAD_PATHNAME;
    return store_->DeleteKey(id_, components, /*recursive=*/true);
}

LONG RegistryKey::EnumKey(DWORD index, std::u16string& name) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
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

std::uint64_t RegistryKey::ChangeStamp() const { return IsOpen() ? store_->ChangeStamp() : 0; }

}  // namespace platform
