/*
 * Tests the event-log store from both sides: EventSource registers a source name and writes
 * entries with Report, and EventLogReader opens the same store and reads them back in
 * record-number order. A read can be limited to entries after a given record number, and to a
 * given count. Each test gets its own machine root from the fixture and expects the store to hold
 * only what that test wrote. The tests cover fields that must come back unchanged, the refusals
 * and error codes of the Windows API, a size-capped log that drops its oldest entries, reading in
 * pages, and stores damaged on disk, which must give ERROR_EVENTLOG_FILE_CORRUPT rather than fewer
 * records.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "platform/Clock.h"
#include "platform/EventLogStore.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteDatabase.h"
#include "platform/Thread.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

using namespace std::chrono;
using namespace std::literals;

// The store lives under the fixture's machine root, as the corrupt-file test shows by writing
// eventlog.sqlite there, so every source and reader in a test uses that test's store.
class EventLogStoreTest : public ::testing::Test {
protected:
    // Opens a new reader on each call, so everything written before the call is seen. Record
    // numbers are positive, so the default of 0 reads every entry. Failures are EXPECTs because
    // ASSERT cannot be used in a function that returns a value; on failure the vector comes back
    // empty or partial.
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
    // The computer name is captured when the source registers, not when it reports: the variable
    // is removed again before Report, and the entry must still carry the name.
    setenv(kComputerNameVariable, "WS-0815", 1);
    const sys_time<milliseconds> when =
        sys_days(year(2024) / 3 / 7) + hours(14) + minutes(5) + seconds(9) + milliseconds(42);
    ManualClock clock(0, when);
    ScopedClockOverride useClock(clock);

    EventSource source;
    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    unsetenv(kComputerNameVariable);
    // The sv literal keeps the embedded NUL in the third view. The store keeps only the part
    // before the NUL, so "cut" comes back, while the empty string survives as an element of its
    // own.
    const std::u16string_view strings[] = {u"Init device. \u00E4\u0416", u"", u"cut\0here"sv};
    // Zero and 255 among the bytes show that data is stored as raw bytes, with no terminator and
    // no sign change.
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
    // Process and thread ids are those of the caller of Report.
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
    // An empty strings list is accepted and reads back as no strings at all, not as one empty
    // string.
    ASSERT_EQ(first.Report(EVENTLOG_SUCCESS, 0, 3, {}), ERROR_SUCCESS);

    const auto all = ReadAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].source, u"one");
    EXPECT_EQ(all[1].source, u"two");
    EXPECT_EQ(all[2].eventId, 3u);
    EXPECT_TRUE(all[2].strings.empty());
    EXPECT_LT(all[0].recordNumber, all[1].recordNumber);

    // The record passed to Read is excluded: after the first of three, two remain; after the last,
    // none.
    const auto later = ReadAll(all[0].recordNumber);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].eventId, 2u);
    EXPECT_TRUE(ReadAll(all[2].recordNumber).empty());
}

TEST_F(EventLogStoreTest, RefusesWhatWindowsRefuses) {
    EventSource source;
    // A failed registration leaves the object unregistered, so Report on it answers
    // ERROR_INVALID_HANDLE rather than writing anywhere.
    EXPECT_EQ(EventSource::Register(u"", source), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(source.IsRegistered());
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, {}), ERROR_INVALID_HANDLE);

    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    // kMaxEventStrings is an inclusive limit: one string more is refused, exactly that many are
    // written.
    const std::vector<std::u16string_view> tooMany(kMaxEventStrings + 1, u"s");
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, tooMany), ERROR_INVALID_PARAMETER);
    const std::vector<std::u16string_view> most(kMaxEventStrings, u"s");
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, most), ERROR_SUCCESS);
    const std::u16string longest(kMaxEventStringChars, u'x');
    const std::u16string tooLong = longest + u"x";
    // Length counts only up to the first NUL. With a NUL right after kMaxEventStringChars units,
    // the text behind it is ignored and the report succeeds; one more unit before any NUL is
    // refused.
    const std::u16string cutAtNul = longest + u'\0' + u"after the end";
    for (const auto& [text, expected] :
         {std::pair{std::u16string_view(longest), ERROR_SUCCESS},
          std::pair{std::u16string_view(tooLong), ERROR_INVALID_PARAMETER},
          std::pair{std::u16string_view(cutAtNul), ERROR_SUCCESS}}) {
        SCOPED_TRACE(text.size());
        const std::u16string_view strings[] = {u"short", text};
        EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, strings), expected);
    }

    // After Deregister the same object answers like one that was never registered.
    source.Deregister();
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1000, {}), ERROR_INVALID_HANDLE);
}

TEST_F(EventLogStoreTest, AStoreThatIsNotADatabaseIsReportedAsCorrupt) {
    // Text at the store's path is not a SQLite database. Registering and opening a reader both
    // fail with ERROR_EVENTLOG_FILE_CORRUPT, and the reader that failed to open refuses Read
    // rather than returning an empty log.
    std::ofstream(root_.Path() / "eventlog.sqlite") << "no database, only text, long enough";
    EventSource source;
    EXPECT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_EVENTLOG_FILE_CORRUPT);
    EXPECT_FALSE(source.IsRegistered());
    EventLogReader reader;
    EXPECT_EQ(EventLogReader::Open(reader), ERROR_EVENTLOG_FILE_CORRUPT);
    std::vector<EventLogEntry> entries;
    EXPECT_EQ(reader.Read(entries), ERROR_INVALID_HANDLE);
}

// The log keeps a maximum size: a new entry overwrites the oldest ones as needed, and readers see
// the newest entries, in order, without a gap.
TEST_F(EventLogStoreTest, AFullLogOverwritesItsOldestEntries) {
    const auto database = *EventLogDatabasePath();
    // The limit is set on the store file before any source opens it; kMinEventLogMaxBytes is the
    // smallest value accepted, and one byte less is refused.
    ASSERT_EQ(SetEventLogMaximumSize(database, kMinEventLogMaxBytes - 1), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(SetEventLogMaximumSize(database, kMinEventLogMaxBytes), ERROR_SUCCESS);
    // A fixed computer name gives every entry the same size, which the count below depends on.
    setenv(kComputerNameVariable, "WS-0815", 1);
    EventSource source;
    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    unsetenv(kComputerNameVariable);
    // Each entry counts for 2000 bytes of strings (999 units and a NUL), 10 of source, 7 of
    // computer and 64: 2081 bytes, so 31 entries fit in 64 KiB.
    const std::u16string text(999, u'e');
    constexpr int kEntries = 200;  // about six times what the log holds
    for (int i = 0; i < kEntries; ++i) {
        const std::u16string_view strings[] = {text};
        ASSERT_EQ(source.Report(EVENTLOG_INFORMATION_TYPE, 1, static_cast<DWORD>(i), strings),
                  ERROR_SUCCESS);
    }
    const auto kept = ReadAll();
    ASSERT_FALSE(kept.empty());
    // All entries are the same size, so the kept count is the limit divided by the per-entry size,
    // rounded down.
    EXPECT_EQ(kept.size(), kMinEventLogMaxBytes / 2081);
    EXPECT_EQ(kept.back().eventId, static_cast<DWORD>(kEntries - 1));  // the newest survive
    // Consecutive event ids show that only the oldest entries went, with none missing in between.
    for (std::size_t i = 1; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].eventId, kept[i - 1].eventId + 1);
    }
    // An entry bigger than the whole log is refused rather than emptying the log.
    const std::vector<BYTE> huge(kMinEventLogMaxBytes, 0);
    // The data alone is as large as the limit, so with the fixed overhead the entry cannot fit
    // even into an empty log. The unchanged count shows that nothing was deleted before the
    // refusal.
    EXPECT_EQ(source.Report(EVENTLOG_ERROR_TYPE, 1, 1, {}, huge), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadAll().size(), kept.size());
    // The default a new store starts with.
    EXPECT_EQ(kDefaultEventLogMaxBytes, 20u * 1024 * 1024);
}

// Read without a count returns at most kEventLogPageEntries entries, and a caller pages on by
// passing the last record number it got. Two full pages plus 3 gives sizes page, page, 3, and then
// an empty page ends the loop.
TEST_F(EventLogStoreTest, EntriesAreReadInPages) {
    EventSource source;
    ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
    constexpr std::size_t kEntries = 2 * kEventLogPageEntries + 3;
    for (std::size_t i = 0; i < kEntries; ++i) {
        ASSERT_EQ(source.Report(EVENTLOG_INFORMATION_TYPE, 1, static_cast<DWORD>(i), {}),
                  ERROR_SUCCESS);
    }
    EventLogReader reader;
    ASSERT_EQ(EventLogReader::Open(reader), ERROR_SUCCESS);
    std::vector<std::size_t> pageSizes;
    std::int64_t after = 0;
    DWORD nextId = 0;
    for (;;) {
        std::vector<EventLogEntry> page;
        ASSERT_EQ(reader.Read(page, after), ERROR_SUCCESS);
        if (page.empty()) break;
        pageSizes.push_back(page.size());
        for (const auto& entry : page) EXPECT_EQ(entry.eventId, nextId++);
        after = page.back().recordNumber;
    }
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{kEventLogPageEntries, kEventLogPageEntries, 3}));
    std::vector<EventLogEntry> two;
    // An explicit third argument caps the count below the page size.
    ASSERT_EQ(reader.Read(two, 0, 2), ERROR_SUCCESS);
    EXPECT_EQ(two.size(), 2u);
}

// A damaged record or page is an error, never a record that silently is not there (or lost
// one of its strings).
TEST_F(EventLogStoreTest, ADamagedRecordOrPageIsReportedNotSkipped) {
    const auto database = *EventLogDatabasePath();
    {
        // The block closes the source before the file is changed underneath it.
        EventSource source;
        ASSERT_EQ(EventSource::Register(u"korvexTapi", source), ERROR_SUCCESS);
        const std::u16string text(1000, u'p');
        for (int i = 0; i < 100; ++i) {
            const std::u16string_view strings[] = {text, u"7.R211_fb2cecc"};
            ASSERT_EQ(source.Report(EVENTLOG_INFORMATION_TYPE, 1, 1000, strings), ERROR_SUCCESS);
        }
    }
    // Opens a separate SQLite connection each time and runs raw SQL, which bypasses the store's
    // own checks so that one row can hold values the store would never write.
    const auto damage = [&](const std::string& sql) {
        SqliteDatabase db;
        ASSERT_EQ(db.Open(database), SQLITE_OK);
        ASSERT_EQ(db.Execute(sql.c_str()), SQLITE_OK);
    };
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each statement ends at WHERE so that the loop can append the row condition; each case's
    // description names what is wrong with the value it stores.
    const Case records[] = {
        {"strings not whole UTF-16 units", "UPDATE entries SET strings = X'410042' WHERE"},
        {"last string without its NUL", "UPDATE entries SET strings = X'41000000420043' WHERE"},
        {"strings stored as text", "UPDATE entries SET strings = 'text' WHERE"},
        {"data stored as a number", "UPDATE entries SET data = 5 WHERE"},
        {"source stored as bytes", "UPDATE entries SET source = X'41' WHERE"},
    };
    for (const Case& c : records) {
        SCOPED_TRACE(c.what);
        // Row 50 of 100 lies in the middle, so a reader that skipped it would return 99 entries
        // and no error.
        damage(std::string(c.sql) + " record_number = 50");
        EventLogReader reader;
        ASSERT_EQ(EventLogReader::Open(reader), ERROR_SUCCESS);
        std::vector<EventLogEntry> entries;
        // A read across the bad row fails as a whole and yields no entries, not even those before
        // the bad row.
        EXPECT_EQ(reader.Read(entries, 0, 100), ERROR_EVENTLOG_FILE_CORRUPT);
        EXPECT_TRUE(entries.empty());
        // A read that starts after record 50 never touches the bad row, so the 50 later records
        // still come back.
        EXPECT_EQ(reader.Read(entries, 50, 100), ERROR_SUCCESS);  // the records after it
        EXPECT_EQ(entries.size(), 50u);
        // The row gets valid values back before the next case, so each case sees only its own
        // damage.
        damage("UPDATE entries SET strings = X'41000000', data = X'' WHERE record_number = 50");
    }

    // A page of the file overwritten: the table's b-tree no longer holds together.
    damage("PRAGMA wal_checkpoint(TRUNCATE)");
    {
        // After the checkpoint the write-ahead log is empty, so overwriting the main file directly
        // hits pages that SQLite will actually read, not an older copy.
        std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(40 * 4096 + 100);
        const std::string garbage(3000, '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    EventLogReader reader;
    // Either Open or one of the later pages may fail. The loop reads ten at a time until it meets
    // an error or the end, and the test requires an error; the count of entries read only goes
    // into the failure message.
    LONG result = EventLogReader::Open(reader);
    std::int64_t after = 0;
    std::size_t read = 0;
    while (result == ERROR_SUCCESS) {
        std::vector<EventLogEntry> page;
        result = reader.Read(page, after, 10);
        if (result != ERROR_SUCCESS || page.empty()) break;
        read += page.size();
        after = page.back().recordNumber;
    }
    EXPECT_EQ(result, ERROR_EVENTLOG_FILE_CORRUPT) << read << " entries read";
}

}  // namespace
}  // namespace platform
