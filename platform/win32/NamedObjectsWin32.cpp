// platform/NamedObjects.h on Windows: the system's named file mappings, semaphores and events,
// under the names as given (the session's namespace, where the agent proxy opens them too), and
// an unnamed manual-reset event as the stop signal. The system's default security gives each
// object to its creator's account, the system and administrators. A name of another kind of
// object, or a mapping smaller than asked for, is refused.
#include <algorithm>
#include <string>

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
    HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low,
                                          win32::AsWin32(text));
    const bool made = mapping != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS;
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
    if (created != nullptr) *created = made;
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
    HANDLE semaphore =
        ::CreateSemaphoreW(nullptr, initialCount, maximumCount, win32::AsWin32(text));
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
    HANDLE event = ::CreateEventW(nullptr, manual ? TRUE : FALSE, initiallySignalled ? TRUE : FALSE,
                                  win32::AsWin32(text));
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
