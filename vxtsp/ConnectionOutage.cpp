/*
 * Writes outage entries to the event log no more often than the outage flags allow. The three
 * calls share those flags under mutex_, and each writes its entry only after releasing the lock.
 */
#include "vxtsp/ConnectionOutage.h"

#include "client/EventLog.h"
#include "client/TextConversion.h"

void ConnectionOutage::CannotConnect(std::string_view stage, std::string_view reason) {
    {
        const std::lock_guard lock(mutex_);
        // The flag is checked and set under one lock, so when first failures race only one of them
        // writes.
        if (cannotConnectWritten_) return;
        cannotConnectWritten_ = true;
        anyWritten_ = true;
    }
    korvex::EventLog::Instance().Warning(u"Cannot reach the server (%s: %s); trying again.",
                                         korvex::Utf8ToWide(stage), korvex::Utf8ToWide(reason));
}

void ConnectionOutage::NotConnecting(std::u16string_view why) {
    {
        const std::lock_guard lock(mutex_);
        // Only the same text twice in a row is dropped: A, B, A writes three entries.
        if (why == lastWhy_) return;
        lastWhy_ = why;
        anyWritten_ = true;
    }
    korvex::EventLog::Instance().Error(u"%s", std::u16string(why));
}

void ConnectionOutage::SessionStarted() {
    {
        const std::lock_guard lock(mutex_);
        const bool written = anyWritten_;
        cannotConnectWritten_ = false;
        anyWritten_ = false;
        lastWhy_.clear();
        if (!written) return;
    }
    korvex::EventLog::Instance().Info(u"Connected to the server again.");
}
