/*
 * Tests the client's EventLog, which formats a printf-style text and writes it as one entry
 * through the platform store; each test checks the result by reading the store back. Every entry
 * must carry the same source, category 1, event id 1000 and the version as its second insertion
 * string, with the type chosen by the method that wrote it. The tests also cover Unicode and
 * narrow arguments, arguments that are never treated as formats, texts cut at the store's bound,
 * and a log that drops entries while its source cannot register and registers again later.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "client/EventLog.h"
#include "client/Version.h"
#include "platform/EventLogStore.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

class EventLogTest : public ::testing::Test {
protected:
    std::vector<platform::EventLogEntry> ReadAll() {
        platform::EventLogReader reader;
        EXPECT_EQ(platform::EventLogReader::Open(reader), ERROR_SUCCESS);
        std::vector<platform::EventLogEntry> entries;
        EXPECT_EQ(reader.Read(entries), ERROR_SUCCESS);
        return entries;
    }

    vxtest::ScopedMachineRoot root_;
};

// Success, Info, Warning and Error each map to one of the four types, in the order the expected
// table lists them.
TEST_F(EventLogTest, EachKindWritesItsTypeWithCategoryIdAndVersion) {
    EventLog log;
    log.Success(u"Configuration Dialog completed successfully. usercnt=%d", 3);
    // %s takes a std::u16string as well as a literal, and %d takes an int.
    log.Info(u"Init device. installationid=%s usercnt=%d", std::u16string(u"abc123"), 2);
    log.Warning(u"Configuration Dialog failed. Reason: %s.", u"Failed to write token to registry");
    log.Error(u"Authentication failed. Reauthentication required.");

    const auto entries = ReadAll();
    struct Expected {
        WORD type;
        std::u16string text;
    };
    const Expected expected[] = {
        {EVENTLOG_SUCCESS, u"Configuration Dialog completed successfully. usercnt=3"},
        {EVENTLOG_INFORMATION_TYPE, u"Init device. installationid=abc123 usercnt=2"},
        {EVENTLOG_WARNING_TYPE,
         u"Configuration Dialog failed. Reason: Failed to write token to registry."},
        {EVENTLOG_ERROR_TYPE, u"Authentication failed. Reauthentication required."},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].source, u"korvexTapi");
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].category, 1);
        EXPECT_EQ(entries[i].eventId, 1000u);
        EXPECT_EQ(entries[i].strings,
                  (std::vector<std::u16string>{expected[i].text, u"7.R211_fb2cecc"}));
    }
}

TEST_F(EventLogTest, TextArrivesAsFormattedWithNoEightBitLoss) {
    EventLog log;
    // Characters beyond eight bits must arrive unchanged, not narrowed.
    log.Info(u"user=%s", u"J\u00E4ger \u0141\u00F3d\u017A");  // a-umlaut, L-stroke, ...
    // A narrow std::string argument is widened, and its quotes and digits arrive as written.
    log.Warning(u"Error processing API token: %s", std::string("bad \"json\" at 3"));  // narrow
    log.Error(u"%s", u"100% of %s and %d stay as written");  // a text is never a format
    // Two %s with one argument: the whole text becomes empty rather than half filled, but the
    // entry is still written with its version string.
    log.Info(u"%s and %s", u"only one argument");            // mismatch: empty text

    const auto entries = ReadAll();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].strings[0], u"user=J\u00E4ger \u0141\u00F3d\u017A");
    EXPECT_EQ(entries[1].strings[0], u"Error processing API token: bad \"json\" at 3");
    EXPECT_EQ(entries[2].strings[0], u"100% of %s and %d stay as written");
    EXPECT_EQ(entries[3].strings, (std::vector<std::u16string>{u"", u"7.R211_fb2cecc"}));
}

// The event log refuses an insertion string beyond its bound; a long text (a server's message,
// say) keeps its start, marked as cut, instead of losing the whole entry, even where the text is
// longer than the formatter makes whole.
TEST_F(EventLogTest, ATextBeyondTheEventLogsBoundIsCutNotLost) {
    constexpr std::size_t kBound = platform::kMaxEventStringChars;
    // The expected cut text is w's up to kBound less the marker's length, then "...".
    const std::u16string cut = std::u16string(kBound - kCutMarker.size(), u'w') + u"...";
    const std::string eightMegabytes(8 * 1024 * 1024, 'w');
    EventLog log;
    log.Warning(u"%s", std::u16string(kBound + 10, u'w'));
    // Write takes a type and a finished text with no formatting; one unit over the bound is
    // already cut.
    log.Write(EVENTLOG_WARNING_TYPE, std::u16string(kBound + 1, u'w'));
    // Eight megabytes of narrow text, more than the formatter makes whole, still gives the same
    // cut text.
    log.Warning(u"%s", eightMegabytes);
    // The cut applies to the whole formatted text, prefix included, so the ten characters of
    // "Received: " leave ten fewer w's.
    log.Error(u"Received: %s", eightMegabytes);
    log.Warning(u"%s", std::u16string(kBound, u'w'));  // exactly the bound: whole

    const auto entries = ReadAll();
    const std::u16string expected[] = {
        cut,
        cut,
        cut,
        u"Received: " + cut.substr(10),
        std::u16string(kBound, u'w'),
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].strings[0].size(), expected[i].size());
        EXPECT_TRUE(entries[i].strings[0] == expected[i]);  // not printed: 31,839 characters
        EXPECT_EQ(entries[i].strings[1], u"7.R211_fb2cecc");
    }
}

TEST_F(EventLogTest, DropsEntriesWithoutASourceAndRegistersAgainLater) {
    const auto store = root_.Path() / "eventlog.sqlite";
    std::ofstream(store) << "no database, only text, long enough";
    // Text at the store's path makes registration fail; the entry written meanwhile is dropped,
    // not queued. With the file removed, the next write registers again, so exactly one entry is
    // read.
    EventLog log;  // registration fails
    log.Error(u"dropped");

    std::filesystem::remove(store);
    log.Error(u"written");  // the entry registers the source again

    const auto entries = ReadAll();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].strings[0], u"written");
}

}  // namespace
}  // namespace korvex
