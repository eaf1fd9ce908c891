#pragma once

// The libraries' writer of event-log entries: source "korvexTapi", category 1, event id 1000,
// two insertion strings (the message and the client version). The source's message table turns
// them into "<message> version=<version>".
//
// Never log a secret (password, api token, Authorization header): entries are readable by every
// user of the machine.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/EventLogStore.h"
#include "platform/FormatString.h"
#include "platform/Types.h"
#include "platform/WideText.h"

namespace korvex {

inline constexpr std::u16string_view kEventSourceName = u"korvexTapi";
inline constexpr WORD kEventCategory = 1;
inline constexpr DWORD kEventId = 1000;
// How an entry's text that was too long for the event log ends.
inline constexpr std::u16string_view kCutMarker = u"...";

// Thread-safe: called from every thread of the libraries. Formatting runs outside the mutex;
// `mutex_` serialises registration and writing, so entries are written one at a time in the
// order in which their threads obtain it.
class EventLog {
public:
    // The library's one event log, created on first use (thread-safe) and never destroyed, so
    // static destructors (the provider object's among them) may write entries until the process
    // ends; the source stays registered until then.
    static EventLog& Instance();

    // An event log of its own, on the current machine root's store (or on `database`). The source
    // is registered at once; when that fails it is tried again at each entry.
    EventLog();
    explicit EventLog(std::filesystem::path database);
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // One entry of type EVENTLOG_SUCCESS, _INFORMATION_TYPE, _WARNING_TYPE or _ERROR_TYPE, its
    // text formatted by `format` (as platform::WideFormat: "%s" takes wide text; narrow text is
    // inserted byte by byte). A format that does not match its arguments gives an entry with an
    // empty text; a text longer than the event log keeps is cut to its start, ending in
    // kCutMarker.
    template <typename... Args>
    void Success(platform::FormatString format, const Args&... args) {
        Write(EVENTLOG_SUCCESS, Bounded(format, args...));
    }
    template <typename... Args>
    void Info(platform::FormatString format, const Args&... args) {
        Write(EVENTLOG_INFORMATION_TYPE, Bounded(format, args...));
    }
    template <typename... Args>
    void Warning(platform::FormatString format, const Args&... args) {
        Write(EVENTLOG_WARNING_TYPE, Bounded(format, args...));
    }
    template <typename... Args>
    void Error(platform::FormatString format, const Args&... args) {
        Write(EVENTLOG_ERROR_TYPE, Bounded(format, args...));
    }

    // Writes one entry of `type` whose first insertion string is `text` and the second the
    // client version. A text longer than platform::kMaxEventStringChars characters (the most
    // the event log takes) keeps its start and ends in kCutMarker, within that bound. Registers
    // the source first when it is not registered; without a source the entry is dropped
    // silently, as is one the store refuses.
    void Write(WORD type, std::u16string_view text);
    // As above for a formatted text that the formatter already cut (marked as cut when it was).
    void Write(WORD type, const platform::BoundedText& text);

    // Closes the store (as DeregisterEventSource does); the next entry registers the source
    // again. A library about to be unloaded calls it last, so no open store is left in memory the
    // loader takes away.
    void Deregister();

private:
    // The formatted text, cut to what the event log keeps; empty when the format does not match.
    template <typename... Args>
    static platform::BoundedText Bounded(platform::FormatString format, const Args&... args) {
        return platform::TryWideFormatBounded(platform::kMaxEventStringChars, format, args...)
            .value_or(platform::BoundedText{});
    }
    void RegisterLockHeld();

    const std::optional<std::filesystem::path> database_;  // empty: the current machine root
    std::mutex mutex_;
    platform::EventSource source_;  // guarded by mutex_
};

}  // namespace korvex
