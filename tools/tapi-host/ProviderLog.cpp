/*
 * Thin wrappers over the platform event-log readers: the newest record number is passed through
 * unchanged, and the first string of each newer entry is converted to printable text.
 */
#include "tools/tapi-host/ProviderLog.h"

#include "platform/EventLogTexts.h"
#include "platform/PrintableText.h"

namespace hostcli {

std::int64_t LatestEventLogRecord() { return platform::LatestEventLogRecord(); }

std::vector<std::string> EventLogTextsAfter(std::int64_t afterRecord) {
    std::vector<std::string> texts;
    for (const std::u16string& text : platform::EventLogFirstStringsAfter(afterRecord)) {
        texts.push_back(platform::PrintableText(text));
    }
    return texts;
}

}  // namespace hostcli
