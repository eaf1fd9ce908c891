/*
 * Turns an event-log entry into readable text. The entry's source is looked up under
 * kEventLogApplicationKey; each library named in its EventMessageFile value is searched for in the
 * system directory as its name plus kMessageTableSuffix and parsed as lines of "id text". The
 * first library whose table holds the event id supplies the text, whose %n placeholders are filled
 * from the insertion strings; otherwise the strings joined by ", " stand in. Each call rereads the
 * registry and the files.
 */
#include "platform/EventMessageTable.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/WideText.h"

namespace platform {
namespace {

// The file names listed in an `EventMessageFile` value.
std::vector<std::u16string> MessageFileNames(std::u16string_view value) {
    // Splits at ';' and keeps only the part after the last '\' or '/', since files are looked up
    // by name; empty pieces are dropped. Example: "C:\x\a.dll;;b.dll" gives {a.dll, b.dll}. start
    // <= size lets a trailing piece be read, and end + 1 then passes the size.
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(u';', start), value.size());
        std::u16string_view path = value.substr(start, end - start);
        const std::size_t slash = path.find_last_of(u"\\/");
        if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
        if (!path.empty()) names.emplace_back(path);
        start = end + 1;
    }
    return names;
}

// The message-table file of the library `libraryName` in the system directory.
std::optional<std::filesystem::path> FindMessageTableFile(std::u16string_view libraryName) {
    // An exact name wins at once; otherwise the first case-insensitive match seen is kept, which
    // depends on the directory's listing order. An iteration error stops the scan with whatever
    // caseless match was found so far.
    const auto directory = SystemDirectory();
    if (!directory) return std::nullopt;
    const std::u16string wanted = std::u16string(libraryName) + Utf8ToUtf16(kMessageTableSuffix);
    std::error_code error;
    std::optional<std::filesystem::path> caseless;
    // Advanced with increment(error): operator++ would throw when the directory changes under
    // the iteration, and nothing here may throw.
    for (std::filesystem::directory_iterator it(*directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::u16string name = Utf8ToUtf16(it->path().filename().string());
        if (name == wanted) return it->path();
        if (!caseless && EqualsNoCase(name, wanted)) caseless = it->path();
    }
    return caseless;
}

std::optional<std::string> ReadTableFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

}  // namespace

std::map<DWORD, std::u16string> ParseMessageTable(std::string_view utf8) {
    std::map<DWORD, std::u16string> table;
    while (!utf8.empty()) {
        const std::size_t end = std::min(utf8.find('\n'), utf8.size());
        std::string_view line = utf8.substr(0, end);
        utf8.remove_prefix(std::min(end + 1, utf8.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        DWORD id = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        // The id must be decimal digits that fit a DWORD followed by one space; anything else
        // skips the line. Example: "12 Disk %1 full" maps 12 to "Disk %1 full", while "12" alone
        // or "12x" is ignored. A later line with the same id replaces the earlier one.
        if (error != std::errc() || rest == line.data() + line.size() || *rest != ' ') continue;
        table[id] = Utf8ToUtf16(std::string_view(rest + 1, line.data() + line.size()));
    }
    return table;
}

std::optional<std::u16string> FindEventMessageText(std::u16string_view source, DWORD messageId) {
    RegistryKey key;
    if (RegistryKey::Open(std::u16string(kEventLogApplicationKey) + u"\\" + std::u16string(source),
                          key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::u16string messageFiles;
    if (key.GetString(u"EventMessageFile", messageFiles) != ERROR_SUCCESS) return std::nullopt;
    for (const std::u16string& library : MessageFileNames(messageFiles)) {
        const auto file = FindMessageTableFile(library);
        if (!file) continue;
        const auto content = ReadTableFile(*file);
        if (!content) continue;
        const auto table = ParseMessageTable(*content);
        if (const auto found = table.find(messageId); found != table.end()) return found->second;
    }
    return std::nullopt;
}

std::u16string ExpandInsertionStrings(std::u16string_view text,
                                      std::span<const std::u16string> strings) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'%' || i + 1 >= text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        if (text[i + 1] == u'%') {
            out.push_back(u'%');
            i += 2;
            continue;
        }
        // At most two digits make the number, so "%123" is %12 followed by a literal 3. Numbers
        // are 1-based: with strings {"C:", "90"}, "Disk %1 at %2%%" gives "Disk C: at 90%", while
        // %0, %3 or a '%' without digits stays unchanged.
        std::size_t digits = 0;
        std::size_t number = 0;
        while (digits < 2 && i + 1 + digits < text.size() && text[i + 1 + digits] >= u'0' &&
               text[i + 1 + digits] <= u'9') {
            number = number * 10 + (text[i + 1 + digits] - u'0');
            ++digits;
        }
        if (digits > 0 && number >= 1 && number <= strings.size()) {
            out += strings[number - 1];
        } else {
            out.append(text.substr(i, 1 + digits));
        }
        i += 1 + digits;
    }
    return out;
}

std::u16string FormatEventMessage(const EventLogEntry& entry) {
    if (const auto text = FindEventMessageText(entry.source, entry.eventId)) {
        return ExpandInsertionStrings(*text, entry.strings);
    }
    // Without message text the insertion strings stand in; an entry without any gives an empty
    // string.
    std::u16string joined;
    for (std::size_t i = 0; i < entry.strings.size(); ++i) {
        if (i > 0) joined += u", ";
        joined += entry.strings[i];
    }
    return joined;
}

}  // namespace platform
