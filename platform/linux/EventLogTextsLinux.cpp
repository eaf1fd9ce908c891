// platform::LatestEventLogRecord and EventLogFirstStringsAfter over the stand-in's store.
#include "platform/EventLogStore.h"
#include "platform/EventLogTexts.h"

namespace platform {
namespace {

// Every entry numbered above `afterRecord`, page by page.
std::vector<EventLogEntry> EntriesAfter(std::int64_t afterRecord) {
    std::vector<EventLogEntry> all;
    EventLogReader reader;
    // A log that cannot be opened reads as empty. LatestEventLogRecord then gives 0, and no texts
    // are returned.
    if (EventLogReader::Open(reader) != ERROR_SUCCESS) return all;
    std::vector<EventLogEntry> page;
    // Each page resumes after the last record number of the page before. An empty page or a failed
    // read ends the walk, and what was collected so far is kept.
    while (reader.Read(page, afterRecord) == ERROR_SUCCESS && !page.empty()) {
        afterRecord = page.back().recordNumber;
        all.insert(all.end(), page.begin(), page.end());
    }
    return all;
}

}  // namespace

std::int64_t LatestEventLogRecord() {
    const std::vector<EventLogEntry> entries = EntriesAfter(0);
    // The newest record is taken as the last entry read.
    return entries.empty() ? 0 : entries.back().recordNumber;
}

std::vector<std::u16string> EventLogFirstStringsAfter(std::int64_t afterRecord) {
    std::vector<std::u16string> texts;
    for (EventLogEntry& entry : EntriesAfter(afterRecord)) {
        // Entries without strings are skipped, so there can be fewer texts than entries.
        if (!entry.strings.empty()) texts.push_back(std::move(entry.strings.front()));
    }
    return texts;
}

}  // namespace platform
