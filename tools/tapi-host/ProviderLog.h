// What the provider wrote to the event log while the host ran: after a refused start it says
// why (missing settings, no usable token, ...), since TAPI's result codes cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostcli {

// The number of the newest entry of the event log; 0 when it is empty or
// cannot be read.
std::int64_t LatestEventLogRecord();

// The text of every entry newer than `afterRecord`, oldest first, with control characters
// escaped; empty when the log cannot be read.
std::vector<std::string> EventLogTextsAfter(std::int64_t afterRecord);

}  // namespace hostcli
