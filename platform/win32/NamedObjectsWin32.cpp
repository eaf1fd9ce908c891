// platform/NamedObjects.h on Windows: the system's named file mappings, semaphores and events,
// under the names as given (the session's namespace, where the agent proxy opens them too), and
// an unnamed manual-reset event as the stop signal. A name of another kind of object, or a
// mapping smaller than asked for, is refused.
//
// Security: a new object is owned by this process's account (the provider's service account),
// which may do everything with it; every authenticated user (the users who run the proxy
// application) may read and write a mapping and wait for and signal a semaphore or an event,
// and nothing more: only the owner may change its permissions or its owner; nobody else gets any
// right. An existing object is used only when its owner is this process's account or the
// administrators: anyone else may have made it first, with rights of their own choosing.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/NamedObjects.h"
#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameLength = 128;

// The same names as on Linux: letters, digits, '_', '-' and '.', so that no name reaches another
// namespace ("Global\...") or is refused on one system only.
bool IsObjectName(std::u16string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::ranges::all_of(name, [](char16_t unit) {
               return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                      (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' ||
                      unit == u'.';
           });
}

// One kernel handle, closed when destroyed.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return handle_; }
    void Reset(HANDLE handle) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

Win32Dword WaitTime(DWORD milliseconds) {
    return milliseconds == INFINITE ? INFINITE : static_cast<Win32Dword>(milliseconds);
}

// ---- Security of the objects

// A copy of a security identifier; empty when it could not be had.
using Sid = std::vector<BYTE>;

// The account this process runs as.
Sid ProcessAccount() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const OwnedHandle owned(token);
    Win32Dword size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID user = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    Sid copy(::GetLengthSid(user));
    if (!::CopySid(static_cast<Win32Dword>(copy.size()), copy.data(), user)) return {};
    return copy;
}

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    Win32Dword size = SECURITY_MAX_SID_SIZE;
    Sid sid(size);
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

bool SameSid(PSID sid, const Sid& other) {
    return sid != nullptr && !other.empty() && ::EqualSid(sid, const_cast<BYTE*>(other.data()));
}

// The security attributes of one new object: owner this process's account with `ownerAccess`,
// every authenticated user with `userAccess`, nobody else. Not copyable: the attributes point
// into it.
class ObjectSecurity {
public:
    ObjectSecurity(Win32Dword ownerAccess, Win32Dword userAccess)
        : owner_(ProcessAccount()), users_(WellKnown(WinAuthenticatedUserSid)) {
        if (owner_.empty() || users_.empty()) return;
        const auto entrySize = [](const Sid& sid) {
            return static_cast<Win32Dword>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(Win32Dword) +
                                           sid.size());
        };
        acl_.resize(sizeof(ACL) + entrySize(owner_) + entrySize(users_));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        valid_ = ::InitializeAcl(acl, static_cast<Win32Dword>(acl_.size()), ACL_REVISION) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, ownerAccess, owner_.data()) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, userAccess, users_.data()) &&
                 ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 ::SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE) &&
                 ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ObjectSecurity(const ObjectSecurity&) = delete;
    ObjectSecurity& operator=(const ObjectSecurity&) = delete;

    // Null when the descriptor could not be made: no object is made then.
    SECURITY_ATTRIBUTES* Attributes() { return valid_ ? &attributes_ : nullptr; }

private:
    Sid owner_;
    Sid users_;
    std::vector<BYTE> acl_;  // an ACL, aligned as its entries need (a heap block is)
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool valid_ = false;
};

// Whether the existing object behind `object` belongs to this process's account or to the
// administrators.
bool IsOwnedByAccountOrAdministrators(HANDLE object) {
    Win32Dword size = 0;
    ::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<BYTE> descriptor(size);
    if (!::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION, descriptor.data(), size,
                                   &size)) {
        return false;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted)) return false;
    return SameSid(owner, ProcessAccount()) ||
           SameSid(owner, WellKnown(WinBuiltinAdministratorsSid));
}

// `object` as just created or opened: kept when this call made it or its owner may be trusted,
// closed (null) otherwise. `existed` is what GetLastError said right after the call.
HANDLE Trusted(HANDLE object, bool existed) {
    if (object == nullptr || !existed || IsOwnedByAccountOrAdministrators(object)) return object;
    ::CloseHandle(object);
    return nullptr;
}

}  // namespace

// ---- StopSignal --------------------------------------------------------------------------------

struct StopSignal::Impl {
    OwnedHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

StopSignal::StopSignal() : impl_(std::make_unique<Impl>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Set() { ::SetEvent(impl_->event.Get()); }

bool StopSignal::IsSet() const {
    return ::WaitForSingleObject(impl_->event.Get(), 0) == WAIT_OBJECT_0;
}

bool StopSignal::Wait(DWORD milliseconds) {
    return ::WaitForSingleObject(impl_->event.Get(), WaitTime(milliseconds)) == WAIT_OBJECT_0;
}

// ---- NamedSharedMemory -------------------------------------------------------------------------

struct NamedSharedMemory::Impl {
    OwnedHandle mapping;
    BYTE* view = nullptr;
    std::size_t size = 0;
    ~Impl() {
        if (view != nullptr) ::UnmapViewOfFile(view);
    }
};

NamedSharedMemory::NamedSharedMemory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedSharedMemory::~NamedSharedMemory() = default;

std::unique_ptr<NamedSharedMemory> NamedSharedMemory::CreateOrOpen(std::u16string_view name,
                                                                   std::size_t size,
                                                                   bool* created) {
    if (!IsObjectName(name) || size == 0) return nullptr;
    const std::u16string text(name);
    const auto high = static_cast<Win32Dword>(static_cast<std::uint64_t>(size) >> 32);
    const auto low = static_cast<Win32Dword>(size & 0xFFFFFFFFu);
    ObjectSecurity security(SECTION_ALL_ACCESS,
                            SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE);
    if (security.Attributes() == nullptr) return nullptr;
    HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, security.Attributes(),
                                          PAGE_READWRITE, high, low, win32::AsWin32(text));
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    mapping = Trusted(mapping, existed);
    auto impl = std::make_unique<Impl>();
    impl->mapping.Reset(mapping);
    if (mapping == nullptr) return nullptr;
    impl->view = static_cast<BYTE*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (impl->view == nullptr) return nullptr;
    // An existing mapping keeps its own size: a smaller one than asked for is refused.
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(impl->view, &region, sizeof region) == 0 || region.RegionSize < size) {
        return nullptr;
    }
    impl->size = size;
    if (created != nullptr) *created = !existed;
    return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(std::move(impl)));
}

std::span<BYTE> NamedSharedMemory::Bytes() { return {impl_->view, impl_->size}; }

// ---- NamedSemaphore ----------------------------------------------------------------------------

struct NamedSemaphore::Impl {
    OwnedHandle semaphore;
};

NamedSemaphore::NamedSemaphore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedSemaphore::~NamedSemaphore() = default;

std::unique_ptr<NamedSemaphore> NamedSemaphore::CreateOrOpen(std::u16string_view name,
                                                             LONG initialCount, LONG maximumCount) {
    if (!IsObjectName(name) || maximumCount <= 0 || initialCount < 0 ||
        initialCount > maximumCount) {
        return nullptr;
    }
    const std::u16string text(name);
    ObjectSecurity security(SEMAPHORE_ALL_ACCESS, SYNCHRONIZE | SEMAPHORE_MODIFY_STATE);
    if (security.Attributes() == nullptr) return nullptr;
    HANDLE semaphore =
        ::CreateSemaphoreW(security.Attributes(), initialCount, maximumCount, win32::AsWin32(text));
    semaphore = Trusted(semaphore, ::GetLastError() == ERROR_ALREADY_EXISTS);
    if (semaphore == nullptr) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->semaphore.Reset(semaphore);
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(impl)));
}

bool NamedSemaphore::Wait(DWORD milliseconds) {
    return ::WaitForSingleObject(impl_->semaphore.Get(), WaitTime(milliseconds)) == WAIT_OBJECT_0;
}

bool NamedSemaphore::Release() {
    return ::ReleaseSemaphore(impl_->semaphore.Get(), 1, nullptr) != 0;
}

// ---- NamedEvent --------------------------------------------------------------------------------

struct NamedEvent::Impl {
    OwnedHandle event;
    bool manualReset = false;
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::CreateOrOpen(std::u16string_view name, EventReset reset,
                                                     bool initiallySignalled) {
    if (!IsObjectName(name)) return nullptr;
    const std::u16string text(name);
    const bool manual = reset == EventReset::kManual;
    ObjectSecurity security(EVENT_ALL_ACCESS, SYNCHRONIZE | EVENT_MODIFY_STATE);
    if (security.Attributes() == nullptr) return nullptr;
    HANDLE event = ::CreateEventW(security.Attributes(), manual ? TRUE : FALSE,
                                  initiallySignalled ? TRUE : FALSE, win32::AsWin32(text));
    event = Trusted(event, ::GetLastError() == ERROR_ALREADY_EXISTS);
    if (event == nullptr) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->event.Reset(event);
    impl->manualReset = manual;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

void NamedEvent::Set() { ::SetEvent(impl_->event.Get()); }

void NamedEvent::Reset() { ::ResetEvent(impl_->event.Get()); }

bool NamedEvent::IsSet() {
    if (::WaitForSingleObject(impl_->event.Get(), 0) != WAIT_OBJECT_0) return false;
    // The system has no look without a wait: an auto-reset event that the look reset is set again.
    if (!impl_->manualReset) ::SetEvent(impl_->event.Get());
    return true;
}

NamedWaitResult NamedEvent::WaitOrStop(StopSignal& stop, DWORD milliseconds) {
    // The stop signal first: when both are signalled, the lowest index wins.
    const HANDLE handles[] = {stop.GetImpl().event.Get(), impl_->event.Get()};
    const Win32Dword waited = ::WaitForMultipleObjects(2, handles, FALSE, WaitTime(milliseconds));
    switch (waited) {
        case WAIT_OBJECT_0:
            return NamedWaitResult::kStopped;
        case WAIT_OBJECT_0 + 1:
            return NamedWaitResult::kSignalled;
        case WAIT_TIMEOUT:
            return NamedWaitResult::kTimedOut;
        default:
            return NamedWaitResult::kFailed;
    }
}

}  // namespace platform
