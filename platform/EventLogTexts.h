// The texts of the event log's newer entries, for the tools that show what a program wrote there
// (the TAPI host after a refused start, since TAPI's result codes cannot say why). On Linux the
// stand-in's store of the current machine root; on Windows the system's application log.
//
// Thread-safe: each call opens the log on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The number of the newest entry; 0 when the log is empty or cannot be read.
std::int64_t LatestEventLogRecord();

// The first insertion string of every entry numbered above `afterRecord`, oldest first; empty
// when the log cannot be read.
std::vector<std::u16string> EventLogFirstStringsAfter(std::int64_t afterRecord);

}  // namespace platform
