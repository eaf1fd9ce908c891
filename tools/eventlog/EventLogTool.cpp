// eventlog: prints the entries of the machine's event log, oldest first, one line each:
//   <record> <local time with ms> <type> <source> category=<n> id=<n> pid=<n> tid=<n>: <message>
// The message is formatted through the message table registered for the source, else the
// insertion strings are shown joined by ", ". Texts come from the entries' writers (and through
// them from the telephone server), so control characters, and the backslash that introduces
// escapes, are printed escaped (\n, \r, \t, \\, \xHH, \u{HHHH}): no entry can print a line
// of its own or send the terminal a command. Entries are read a page at a time; a damaged log
// ends the listing with an error (exit 1) after the entries before the damage.
//
//   eventlog [--source NAME] [--after RECORD]
//
// --source shows only that source's entries (case ignored), --after only the entries after that
// record number. A malformed option, or a machine root that does not exist, is refused with a
// line on standard error (exit 2): nothing is created.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/EventLogStore.h"
#include "platform/EventMessageTable.h"
#include "platform/MachineRoot.h"
#include "platform/PrintableText.h"
#include "platform/WideText.h"

namespace {

const char* TypeName(WORD type) {
    switch (type) {
        case EVENTLOG_SUCCESS:
            return "Success";
        case EVENTLOG_ERROR_TYPE:
            return "Error";
        case EVENTLOG_WARNING_TYPE:
            return "Warning";
        case EVENTLOG_INFORMATION_TYPE:
            return "Information";
        case EVENTLOG_AUDIT_SUCCESS:
            return "AuditSuccess";
        case EVENTLOG_AUDIT_FAILURE:
            return "AuditFailure";
        default:
            return "Unknown";
    }
}

std::string LocalTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto ms = duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count();
    const std::time_t seconds = wholeSeconds.count();
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    char withMs[80];
    std::snprintf(withMs, sizeof(withMs), "%.*s.%03d", static_cast<int>(length), buffer,
                  static_cast<int>(ms));
    return withMs;
}

int Usage() {
    std::fputs("usage: eventlog [--source NAME] [--after RECORD]\n", stderr);
    return 2;
}

// A record number: decimal digits alone, within the record numbers' range.
std::optional<std::int64_t> ParseRecord(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::u16string source;
    std::int64_t after = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
            source = platform::Utf8ToUtf16(argv[++i]);
        } else if (std::strcmp(argv[i], "--after") == 0 && i + 1 < argc) {
            const std::optional<std::int64_t> record = ParseRecord(argv[++i]);
            if (!record) {
                std::fprintf(stderr, "eventlog: --after takes a record number, not '%s'\n",
                             platform::PrintableText(platform::Utf8ToUtf16(argv[i])).c_str());
                return Usage();
            }
            after = *record;
        } else {
            return Usage();
        }
    }
    // Reading must not make a machine: a mistyped root would show an empty log.
    const std::optional<std::filesystem::path> root = platform::MachineRootLocation();
    std::error_code error;
    if (!root || !std::filesystem::is_directory(*root, error)) {
        std::fprintf(stderr, "eventlog: no machine root at '%s' (%s)\n",
                     root ? platform::PrintableText(root->u16string()).c_str() : "",
                     platform::kMachineRootVariable);
        return 2;
    }

    platform::EventLogReader reader;
    LONG result = platform::EventLogReader::Open(reader);
    std::vector<platform::EventLogEntry> page;
    while (result == ERROR_SUCCESS) {
        result = reader.Read(page, after);
        if (result != ERROR_SUCCESS || page.empty()) break;
        for (const auto& entry : page) {
            if (!source.empty() && !platform::EqualsNoCase(entry.source, source)) continue;
            std::printf("%lld %s %s %s category=%u id=%u pid=%u tid=%u: %s\n",
                        static_cast<long long>(entry.recordNumber),
                        LocalTime(entry.timeGenerated).c_str(), TypeName(entry.type),
                        platform::PrintableText(entry.source).c_str(), unsigned{entry.category},
                        entry.eventId, entry.processId, entry.threadId,
                        platform::PrintableText(platform::FormatEventMessage(entry)).c_str());
        }
        after = page.back().recordNumber;
    }
    if (result != ERROR_SUCCESS) {
        std::fflush(stdout);
        std::fprintf(stderr, "eventlog: cannot read the event log (error %d)\n", result);
        return 1;
    }
    return 0;
}
