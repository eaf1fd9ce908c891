// Message texts of event sources, used to show event-log entries.
//
// On Windows a source's key below kEventLogApplicationKey names its message file
// (`EventMessageFile`), a DLL whose message table turns an event id into a text such as
// "%1 version=%2". Here the message table is a text file beside the library in the system
// directory, named after the library with ".messages" appended ("vxtapiui.dll.messages"): only
// the file name of `EventMessageFile` counts (the part after the last '\' or '/'; several files
// may be separated by ';'), and it is matched without regard to case, as libraries are loaded.
//
// Message-table file format, UTF-8, one message per line: the decimal message id, one blank, the
// text. Empty lines and lines starting with '#' are ignored; a trailing '\r' is dropped.
//     # category 1
//     1 None
//     1000 %1 version=%2
//
// Thread-safe: every call reads the registry and the file anew.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/EventLogStore.h"
#include "platform/Types.h"

namespace platform {

// The key below which event sources of the application log are registered.
inline constexpr std::u16string_view kEventLogApplicationKey =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// Suffix of the message-table file of a message library.
inline constexpr std::string_view kMessageTableSuffix = ".messages";

// Parses a message table; malformed lines are skipped.
std::map<DWORD, std::u16string> ParseMessageTable(std::string_view utf8);

// The text of `messageId` in the message table registered for `source`; empty when the source
// has no registration key, no `EventMessageFile`, no message-table file, or no such message.
std::optional<std::u16string> FindEventMessageText(std::u16string_view source, DWORD messageId);

// Expands "%1" to "%99" to the insertion strings (an insertion without its string stays as
// written) and "%%" to "%"; anything else is copied unchanged. Inserted strings are not
// expanded again.
std::u16string ExpandInsertionStrings(std::u16string_view text,
                                      std::span<const std::u16string> strings);

// The text an event viewer shows for `entry`: its registered message text with the insertion
// strings expanded, or, when none is registered, the insertion strings joined by ", ".
std::u16string FormatEventMessage(const EventLogEntry& entry);

}  // namespace platform
