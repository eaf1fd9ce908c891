/*
 * Tests how an entry's message is formatted from a message-table file. ParseMessageTable turns "id
 * text" lines into a map, and ExpandInsertionStrings replaces %n with the entry's strings.
 * FormatEventMessage combines them: it reads the source's EventMessageFile from the registry,
 * loads the table named after that file's name plus ".messages" from the machine root's system
 * directory, matching the name without regard to case, and expands the text for the event id.
 * Without a usable text it falls back to the insertion strings joined by ", ".
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/EventMessageTable.h"
#include "platform/Registry.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

// Exactly one space separates id and text, and further blanks belong to the text. Lines whose id
// is not all digits, that have no text, or whose id does not fit a DWORD are skipped. CR before LF
// is dropped, and the text is decoded from UTF-8.
TEST(EventMessageTableTest, ParsesIdsAndTextsSkippingCommentsAndMalformedLines) {
    const auto table = ParseMessageTable(
        "# the korvexTapi messages\r\n"
        "1 None\r\n"
        "\n"
        "1000 %1 version=%2\n"
        "1001  two blanks keep one\n"
        "x12 not an id\n"
        "12\n"
        "99999999999 too large\n"
        "7 \xC3\xA4 in UTF-8");
    EXPECT_EQ(table, (std::map<DWORD, std::u16string>{{1, u"None"},
                                                      {1000, u"%1 version=%2"},
                                                      {1001, u" two blanks keep one"},
                                                      {7, u"\u00E4 in UTF-8"}}));
}

TEST(EventMessageTableTest, ExpandsInsertionStrings) {
    const std::vector<std::u16string> strings = {u"hello", u"7.R211_fb2cecc", u"%1"};
    struct Case {
        std::u16string text;
        std::u16string expected;
    };
    // %% gives one %, and an inserted string is not scanned again. A number with no string (0, or
    // more than the count) stays as written, and at most two digits are read: %123 looks up 12,
    // finds none, and keeps "%12" followed by "3".
    const Case cases[] = {
        {u"%1 version=%2", u"hello version=7.R211_fb2cecc"},
        {u"%2%1", u"7.R211_fb2cecchello"},
        {u"100%% sure", u"100% sure"},
        {u"%3 is inserted, not expanded again", u"%1 is inserted, not expanded again"},
        {u"%4 and %0 have no string", u"%4 and %0 have no string"},
        {u"%123", u"%123"},  // two digits at most: %12 has no string, "3" follows
        {u"ends with %", u"ends with %"},
        {u"%x stays", u"%x stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ExpandInsertionStrings(c.text, strings), c.expected);
    }
}

class FormatEventMessageTest : public ::testing::Test {
protected:
    void RegisterSource(std::u16string_view messageFile) {
        RegistryKey key;
        ASSERT_EQ(
            RegistryKey::Create(std::u16string(kEventLogApplicationKey) + u"\\korvexTapi", key),
            ERROR_SUCCESS);
        ASSERT_EQ(key.SetString(u"EventMessageFile", messageFile), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"TypesSupported", 7), ERROR_SUCCESS);
    }
    void WriteMessageTable(const char* fileName, const char* content) {
        std::ofstream(root_.SystemDirectory() / fileName) << content;
    }

    vxtest::ScopedMachineRoot root_;
    // Every test formats this same entry and changes only the registry key and the table files.
    EventLogEntry entry_ = [] {
        EventLogEntry entry;
        entry.source = u"korvexTapi";
        entry.type = EVENTLOG_INFORMATION_TYPE;
        entry.category = 1;
        entry.eventId = 1000;
        entry.strings = {u"Init device.", u"7.R211_fb2cecc"};
        return entry;
    }();
};

TEST_F(FormatEventMessageTest, UsesTheMessageTableOfTheRegisteredMessageFile) {
    RegisterSource(u"C:\\Windows\\System32\\vxtapiui.dll");
    WriteMessageTable("vxtapiui.dll.messages", "1 None\n1000 %1 version=%2\n");
    EXPECT_EQ(FindEventMessageText(u"korvexTapi", 1000), u"%1 version=%2");
    EXPECT_EQ(FormatEventMessage(entry_), u"Init device. version=7.R211_fb2cecc");
}

TEST_F(FormatEventMessageTest, FindsTheTableByFileNameWithoutRegardToCase) {
    RegisterSource((root_.Path() / "Windows").u16string() + u"\\System32\\VXTAPIUI.DLL");
    WriteMessageTable("vxtapiui.dll.messages", "1000 %1 version=%2\n");
    EXPECT_EQ(FormatEventMessage(entry_), u"Init device. version=7.R211_fb2cecc");
}

// Each step removes one cause of failure, and each remaining failure yields the same plain
// fallback; the last entry's source has no registry key of its own.
TEST_F(FormatEventMessageTest, WithoutAMessageTextShowsTheInsertionStrings) {
    const std::u16string plain = u"Init device., 7.R211_fb2cecc";
    EXPECT_EQ(FormatEventMessage(entry_), plain);  // no registration key

    RegisterSource(u"C:\\Windows\\System32\\vxtapiui.dll");
    EXPECT_EQ(FormatEventMessage(entry_), plain);  // no message-table file

    WriteMessageTable("vxtapiui.dll.messages", "999 other\n");
    EXPECT_EQ(FormatEventMessage(entry_), plain);  // no such message

    EventLogEntry other = entry_;
    other.source = u"someoneElse";
    WriteMessageTable("vxtapiui.dll.messages", "1000 %1 version=%2\n");
    EXPECT_EQ(FormatEventMessage(other), plain);  // another source
}

}  // namespace
}  // namespace platform
