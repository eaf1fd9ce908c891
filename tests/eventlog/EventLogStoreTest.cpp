#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/Clock.h"
#include "platform/EventLogStore.h"
#include "platform/MachineRoot.h"
#include "platform/Thread.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

using namespace std::chrono;
using namespace std::literals;

class EventLogStoreTest : public ::testing::Test {
protected:
    std::vector<EventLogEntry> ReadAll(std::int64_t afterRecord = 0) {
        EventLogReader reader;
        EXPECT_EQ(EventLogReader::Open(reader), ERROR_SUCCESS);
        std::vector<EventLogEntry> entries;
        EXPECT_EQ(reader.Read(entries, afterRecord), ERROR_SUCCESS);
        return entries;
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(EventLogStoreTest, ReportedEntryKeepsEveryField) {
    setenv(kComputerNameVariable, "WS-0815", 1);
    const sys_time<milliseconds> when =
        sys_days(year(2024) / 3 / 7) + hours(14) + minutes(5) + seconds(9) + milliseconds(42);
    ManualClock clock(0, when);
    ScopedClockOverride useClock(clock);

    EventSource source;
    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    unsetenv(kComputerNameVariable);
    const std::u16string_view strings[] = {u"Init device. \u00E4\u0416", u"", u"cut\0here"sv};
    const BYTE data[] = {1, 2, 0, 255};
    ASSERT_EQ(source.Report(EVENTLOG_WARNING_TYPE, 1, 1000, strings, data), ERROR_SUCCESS);

    const auto entries = ReadAll();
    ASSERT_EQ(entries.size(), 1u);
    const EventLogEntry& entry = entries[0];
    EXPECT_GT(entry.recordNumber, 0);
    EXPECT_EQ(entry.timeGenerated, when);
    EXPECT_EQ(entry.source, u"korvexTapi");
    EXPECT_EQ(entry.computer, u"WS-0815");
    EXPECT_EQ(entry.type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(entry.category, 1);
    EXPECT_EQ(entry.eventId, 1000u);
    EXPECT_EQ(entry.processId, static_cast<DWORD>(getpid()));
    EXPECT_EQ(entry.threadId, CurrentThreadId());
    EXPECT_EQ(entry.strings,
              (std::vector<std::u16string>{u"Init device. \u00E4\u0416", u"", u"cut"}));
    EXPECT_EQ(entry.data, (std::vector<BYTE>{1, 2, 0, 255}));
}

TEST_F(EventLogStoreTest, ReaderReturnsEntriesInOrderAfterARecordNumber) {
    EventSource first;
    EventSource second;
    ASSERT_EQ(EventSource::Register(u"one", first), ERROR_SUCCESS);
    ASSERT_EQ(EventSource::Register(u"two", second), ERROR_SUCCESS);
    const std::u16string_view text[] = {u"x"};
    ASSERT_EQ(first.Report(EVENTLOG_INFORMATION_TYPE, 0, 1, text), ERROR_SUCCESS);
    ASSERT_EQ(second.Report(EVENTLOG_ERROR_TYPE, 0, 2, text), ERROR_SUCCESS);
    ASSERT_EQ(first.Report(EVENTLOG_SUCCESS, 0, 3, {}), ERROR_SUCCESS);

    const auto all = ReadAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].source, u"one");
    EXPECT_EQ(all[1].source, u"two");
    EXPECT_EQ(all[2].eventId, 3u);
    EXPECT_TRUE(all[2].strings.empty());
    EXPECT_LT(all[0].recordNumber, all[1].recordNumber);

    const auto later = ReadAll(all[0].recordNumber);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].eventId, 2u);
    EXPECT_TRUE(ReadAll(all[2].recordNumber).empty());
}

TEST_F(EventLogStoreTest, RefusesWhatWindowsRefuses) {
    EventSource source;
    EXPECT_EQ(EventSource::Register(u"", source), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(source.IsRegistered());
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, {}), ERROR_INVALID_HANDLE);

    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    const std::vector<std::u16string_view> tooMany(kMaxEventStrings + 1, u"s");
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, tooMany), ERROR_INVALID_PARAMETER);
    const std::vector<std::u16string_view> most(kMaxEventStrings, u"s");
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, most), ERROR_SUCCESS);

    source.Deregister();
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, {}), ERROR_INVALID_HANDLE);
}

TEST_F(EventLogStoreTest, AStoreThatIsNotADatabaseIsReportedAsCorrupt) {
    std::ofstream(root_.Path() / "eventlog.sqlite") << "no database, only text, long enough";
    EventSource source;
    EXPECT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_EVENTLOG_FILE_CORRUPT);
    EXPECT_FALSE(source.IsRegistered());
    EventLogReader reader;
    EXPECT_EQ(EventLogReader::Open(reader), ERROR_EVENTLOG_FILE_CORRUPT);
    std::vector<EventLogEntry> entries;
    EXPECT_EQ(reader.Read(entries), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace platform
