// platform::EventSource over the system's event log (advapi32).
#include <vector>

#include "platform/EventLogStore.h"
#include "platform/win32/Win32Api.h"

namespace platform {

// The registered handle, owned through the unique_ptr `state_`, so resetting or destroying it
// deregisters the source.
struct EventSource::State {
    HANDLE handle = nullptr;  // from RegisterEventSourceW, closed with DeregisterEventSource

    ~State() { ::DeregisterEventSource(handle); }
};

// Defaulted here, where State is a complete type, because the unique_ptr must be able to delete
// it.
EventSource::EventSource() = default;
EventSource::EventSource(EventSource&&) noexcept = default;
EventSource& EventSource::operator=(EventSource&&) noexcept = default;
EventSource::~EventSource() = default;

// `out` is emptied first, so after any failure it holds no source. An empty name is rejected
// before the system is called.
LONG EventSource::Register(std::u16string_view sourceName, EventSource& out) {
    out.Deregister();
    if (sourceName.empty()) return ERROR_INVALID_PARAMETER;
    const std::u16string name(sourceName);
    HANDLE handle = ::RegisterEventSourceW(nullptr, win32::AsWin32(name));
    if (handle == nullptr) return win32::LastError();
    out.state_ = std::make_unique<State>();
    out.state_->handle = handle;
    return ERROR_SUCCESS;
}

// Registering from a file is not done on Windows, but `out` is still emptied.
LONG EventSource::Register(const std::filesystem::path&, std::u16string_view, EventSource& out) {
    out.Deregister();
    return ERROR_NOT_SUPPORTED;
}

void EventSource::Deregister() { state_.reset(); }

LONG EventSource::Report(WORD type, WORD category, DWORD eventId,
                         std::span<const std::u16string_view> strings,
                         std::span<const BYTE> data) const {
    // A source that was never registered, or has been deregistered, reports nothing.
    if (!state_) return ERROR_INVALID_HANDLE;
    if (strings.size() > kMaxEventStrings) return ERROR_INVALID_PARAMETER;
    // ReportEventW needs NUL-terminated strings, so each view is copied into `terminated`, which
    // must outlive the pointers taken from it.
    std::vector<std::u16string> terminated;
    terminated.reserve(strings.size());
    for (std::u16string_view text : strings) {
        // As the store does: a string counts up to its first NUL.
        text = text.substr(0, text.find(u'\0'));
        if (text.size() > kMaxEventStringChars) return ERROR_INVALID_PARAMETER;
        terminated.emplace_back(text);
    }
    std::vector<const wchar_t*> pointers;
    pointers.reserve(terminated.size());
    // The pointers are collected only after every copy is made, and `terminated` was reserved, so
    // no later growth can move the strings they point at.
    for (const std::u16string& text : terminated) pointers.push_back(win32::AsWin32(text));
    // Empty spans are passed as null pointers, with their counts at zero.
    if (!::ReportEventW(state_->handle, type, category, eventId, nullptr,
                        static_cast<WORD>(pointers.size()), static_cast<Win32Dword>(data.size()),
                        pointers.empty() ? nullptr : pointers.data(),
                        data.empty() ? nullptr : const_cast<BYTE*>(data.data()))) {
        return win32::LastError();
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
