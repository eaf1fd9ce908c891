#include "client/EventLog.h"

#include <array>
#include <new>

#include "client/Version.h"

namespace korvex {

EventLog& EventLog::Instance() {
    // Never destroyed, like the system clock: the provider object and other static objects write
    // entries from their destructors, which may run after any function-local static's.
    alignas(EventLog) static unsigned char storage[sizeof(EventLog)];
    static EventLog* const instance = new (storage) EventLog;
    return *instance;
}

EventLog::EventLog() {
    std::lock_guard lock(mutex_);
    RegisterLockHeld();
}

EventLog::EventLog(std::filesystem::path database) : database_(std::move(database)) {
    std::lock_guard lock(mutex_);
    RegisterLockHeld();
}

void EventLog::RegisterLockHeld() {
    // A failure leaves source_ unregistered; the next entry tries again.
    if (database_) {
        (void)platform::EventSource::Register(*database_, kEventSourceName, source_);
    } else {
        (void)platform::EventSource::Register(kEventSourceName, source_);
    }
}

void EventLog::Deregister() {
    std::lock_guard lock(mutex_);
    source_.Deregister();
}

void EventLog::Write(WORD type, std::u16string_view text) {
    Write(type,
          platform::BoundedText{std::u16string(text.substr(0, platform::kMaxEventStringChars)),
                                text.size() > platform::kMaxEventStringChars});
}

void EventLog::Write(WORD type, const platform::BoundedText& text) {
    // The event log refuses a longer insertion string: keep the start, marked as cut, rather
    // than lose the entry.
    std::u16string_view kept(text.text);
    std::u16string marked;
    if (text.cut || kept.size() > platform::kMaxEventStringChars) {
        marked = kept.substr(0, platform::kMaxEventStringChars - kCutMarker.size());
        marked += kCutMarker;
        kept = marked;
    }
    const std::array<std::u16string_view, 2> strings = {kept, kClientVersion};
    std::lock_guard lock(mutex_);
    if (!source_.IsRegistered()) RegisterLockHeld();
    if (!source_.IsRegistered()) return;
    // As with ReportEventW, a refused entry is not retried or reported.
    (void)source_.Report(type, kEventCategory, kEventId, strings);
}

}  // namespace korvex
