// Texts the host reads out of a provider's structures: bounded by the structure, cut at NUL,
// and printable whatever the provider (or the server behind it) wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tapi-host/TapiReports.h"
#include "tools/tapi-host/TapiText.h"

namespace {

TEST(StructTextTest, ReadsOnlyInsideTheStructureAndEscapesControls) {
    // A 64-byte structure whose text part starts at byte 16.
    const auto structure = [](std::u16string_view text) {
        std::vector<unsigned char> bytes(64, 0);
        std::memcpy(bytes.data() + 16, text.data(),
                    std::min<std::size_t>(text.size() * 2, bytes.size() - 16));
        return bytes;
    };
    struct Case {
        const char* name;
        std::u16string text;
        DWORD offset;
        DWORD size;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", u"Carol", 16, 10, "Carol"},
        {"cut at the first NUL", std::u16string(u"Bob\0Eve", 7), 16, 14, "Bob"},
        {"a line break cannot start a line", u"x\nwait: matched", 16, 30,
         "x\\nwait: matched"},
        {"a terminal command is escaped", u"\x1b[2J", 16, 8, "\\x1B[2J"},
        {"ends past the structure", u"Carol", 16, 64, ""},
        {"offset and size wrap", u"Carol", 0xFFFFFFF0u, 0x20, ""},
        {"empty", u"Carol", 16, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = structure(c.text);
        EXPECT_EQ(hostcli::StructText(bytes.data(), static_cast<DWORD>(bytes.size()), c.offset,
                                      c.size),
                  c.expected);
    }
}

// A query the provider refused leaves an answer without bytes: described as all zeros.
TEST(StructTextTest, AnAnswerWithoutBytesDescribesAsZeros) {
    const tapi::StructAnswer refused{LINEERR_OPERATIONUNAVAIL, {}};
    EXPECT_EQ(hostcli::DescribeCallStatus(refused).front().rfind("state 0x00000000", 0), 0u);
    EXPECT_EQ(hostcli::DescribeLineStatus(refused).front().rfind("flags none", 0), 0u);
    EXPECT_EQ(hostcli::DescribeCallInfo(refused).size(), 4u);
}

}  // namespace
