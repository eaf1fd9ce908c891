// Closes a library's event log when the library is unloaded.
#pragma once

#include "client/EventLog.h"

namespace korvex {

// Declared first among a library's static objects, so destroyed last: the event log, which the
// library's objects write to until they are gone, closes its store before the library's memory
// is taken away.
class DeregisterEventLogAtUnload {
public:
    DeregisterEventLogAtUnload() = default;
    ~DeregisterEventLogAtUnload() { EventLog::Instance().Deregister(); }
    DeregisterEventLogAtUnload(const DeregisterEventLogAtUnload&) = delete;
    DeregisterEventLogAtUnload& operator=(const DeregisterEventLogAtUnload&) = delete;
};

}  // namespace korvex
