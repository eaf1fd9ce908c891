// Helpers shared by the api-token and authentication tests.
#pragma once

#include <string>
#include <vector>

#include "client/Base64.h"
#include "client/EventLog.h"
#include "platform/EventLogStore.h"

namespace korvex::test {

// "<header>.<payload>.<signature>" with `payloadJson` as the payload, Base64url without padding.
inline std::string MakeJwt(const std::string& payloadJson) {
    return EncodeBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + EncodeBase64Url(payloadJson) +
           ".c2lnbmF0dXJl";
}

// The first insertion string of every entry in the event-log store `database`.
inline std::vector<std::u16string> EntryTexts(const std::filesystem::path& database) {
    platform::EventLogReader reader;
    std::vector<std::u16string> texts;
    if (platform::EventLogReader::Open(database, reader) != ERROR_SUCCESS) return texts;
    std::vector<platform::EventLogEntry> entries;
    if (reader.Read(entries) != ERROR_SUCCESS) return texts;
    for (const auto& entry : entries)
        texts.push_back(entry.strings.empty() ? u"" : entry.strings[0]);
    return texts;
}

}  // namespace korvex::test
