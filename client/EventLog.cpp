#include "client/EventLog.h"

#include <array>

#include "client/Version.h"

namespace korvex {

EventLog& EventLog::Instance() {
    static EventLog instance;
    return instance;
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

void EventLog::Write(WORD type, std::u16string_view text) {
    const std::array<std::u16string_view, 2> strings = {text, kClientVersion};
    std::lock_guard lock(mutex_);
    if (!source_.IsRegistered()) RegisterLockHeld();
    if (!source_.IsRegistered()) return;
    // As with ReportEventW, a refused entry is not retried or reported.
    (void)source_.Report(type, kEventCategory, kEventId, strings);
}

}  // namespace korvex
