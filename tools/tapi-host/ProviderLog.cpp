#include "tools/tapi-host/ProviderLog.h"

#include "platform/EventLogStore.h"
#include "platform/PrintableText.h"

namespace hostcli {
namespace {

// Every entry newer than `afterRecord`, page by page.
std::vector<platform::EventLogEntry> EntriesAfter(std::int64_t afterRecord) {
    std::vector<platform::EventLogEntry> all;
    platform::EventLogReader reader;
    if (platform::EventLogReader::Open(reader) != ERROR_SUCCESS) return all;
    std::vector<platform::EventLogEntry> page;
    while (reader.Read(page, afterRecord) == ERROR_SUCCESS && !page.empty()) {
        afterRecord = page.back().recordNumber;
        all.insert(all.end(), page.begin(), page.end());
    }
    return all;
}

}  // namespace

std::int64_t LatestEventLogRecord() {
    const std::vector<platform::EventLogEntry> entries = EntriesAfter(0);
    return entries.empty() ? 0 : entries.back().recordNumber;
}

std::vector<std::string> EventLogTextsAfter(std::int64_t afterRecord) {
    std::vector<std::string> texts;
    for (const platform::EventLogEntry& entry : EntriesAfter(afterRecord)) {
        if (entry.strings.empty()) continue;
        texts.push_back(platform::PrintableText(entry.strings.front()));
    }
    return texts;
}

}  // namespace hostcli
