/*
 * Keeps the event log in one SQLite file: the entries table plus a single log_size row holding the
 * running byte total and the maximum. Report and SetEventLogMaximumSize each run one transaction
 * that reads that row, lets MakeRoom delete the oldest entries until the new bytes fit, writes,
 * and stores the new total, so the row and the table change together. EventLogReader::Read only
 * selects, paging by record number. SQLite result codes are turned into Win32 codes at each public
 * function.
 */
#include "platform/EventLogStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteDatabase.h"
#include "platform/Thread.h"
#include "platform/WideText.h"

namespace platform {
namespace {

// The bytes one entry counts for in the log's size: its strings and data, the UTF-8 of its
// source and computer, and a fixed part for the numbers (kEntryFixedBytes).
constexpr std::size_t kEntryFixedBytes = 64;
// Must add up to the same number Report computes in C++ (encoded strings + data + UTF-8 source +
// UTF-8 computer + kEntryFixedBytes): MakeRoom subtracts this value for each deleted row while
// Report adds its own sum for each inserted one, so any mismatch makes total_bytes drift from the
// real sum.
constexpr const char* kEntryBytesSql =
    "(length(strings) + length(data) + length(CAST(source AS BLOB)) +"
    " length(CAST(computer AS BLOB)) + 64)";

std::string SchemaSql() {
    // The final INSERT seeds the size row from whatever entries already exist, so a store that has
    // entries but no log_size row starts with their true total; OR IGNORE leaves an existing row,
    // and a maximum set earlier, untouched. A new store gets (0, 0, kDefaultEventLogMaxBytes).
    return std::string(
               "CREATE TABLE IF NOT EXISTS entries ("
               " record_number INTEGER PRIMARY KEY AUTOINCREMENT,"
               " time_generated_ms INTEGER NOT NULL,"  // milliseconds since the Unix epoch, UTC
               " source TEXT NOT NULL,"                // UTF-8
               " computer TEXT NOT NULL,"              // UTF-8
               " event_type INTEGER NOT NULL,"
               " category INTEGER NOT NULL,"
               " event_id INTEGER NOT NULL,"
               " process_id INTEGER NOT NULL,"
               " thread_id INTEGER NOT NULL,"
               " strings BLOB NOT NULL,"  // UTF-16LE, every string followed by one NUL unit
               " data BLOB NOT NULL);"
               // One row: the bytes the entries count for, and the log's maximum size.
               "CREATE TABLE IF NOT EXISTS log_size ("
               " id INTEGER PRIMARY KEY CHECK (id = 0),"
               " total_bytes INTEGER NOT NULL,"
               " max_bytes INTEGER NOT NULL);"
               "INSERT OR IGNORE INTO log_size (id, total_bytes, max_bytes)"
               " SELECT 0, COALESCE(SUM(") +
           kEntryBytesSql + "), 0), " + std::to_string(kDefaultEventLogMaxBytes) +
           " FROM entries;";
}

LONG ErrorFromSqlite(int rc, LONG otherwise) {
    // Masking with 0xFF reduces an extended result code to its primary code, so extended variants
    // of SQLITE_CORRUPT map to ERROR_EVENTLOG_FILE_CORRUPT as well; every other failure becomes
    // the caller's `otherwise`.
    if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
        return ERROR_EVENTLOG_FILE_CORRUPT;
    }
    return otherwise;
}

// Opens the store and creates what is missing, in one IMMEDIATE transaction, so that processes
// opening a new (or an older) store at the same time create the tables and the size row once.
LONG OpenStore(const std::filesystem::path& database, SqliteDatabase& db) {
    const int rc = db.Open(database);
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc, ERROR_EVENTLOG_CANT_START);
    // Each step runs only when the previous one returned SQLITE_OK, so the first failure is the
    // one mapped below.
    SqliteTransaction transaction(db);
    int schema = transaction.Begin();
    if (schema == SQLITE_OK) schema = db.Execute(SchemaSql().c_str());
    if (schema == SQLITE_OK) schema = transaction.Commit();
    if (schema != SQLITE_OK) return ErrorFromSqlite(schema, ERROR_EVENTLOG_CANT_START);
    return ERROR_SUCCESS;
}

std::vector<std::uint8_t> EncodeStrings(std::span<const std::u16string_view> strings) {
    // Each string is cut at its first NUL and followed by exactly one NUL, the layout
    // DecodeStrings splits on. Example: {u"ab", u"c\0d"} gives "ab\0c\0", 5 units or 10 bytes; no
    // strings give an empty blob.
    std::u16string joined;
    for (const std::u16string_view text : strings) {
        joined += text.substr(0, text.find(u'\0'));
        joined += u'\0';
    }
    return ToUtf16LeBytes(joined);
}

// Empty when the bytes are not whole UTF-16 units each string of which ends with a NUL: a
// damaged record.
std::optional<std::vector<std::u16string>> DecodeStrings(std::span<const std::uint8_t> bytes) {
    const std::u16string joined = FromUtf16LeBytes(bytes);
    // An odd byte count, or a non-empty text whose last unit is not NUL, cannot have come from
    // EncodeStrings. An empty blob passes and yields no strings.
    if (bytes.size() % 2 != 0 || (!joined.empty() && joined.back() != u'\0')) return std::nullopt;
    std::vector<std::u16string> strings;
    std::size_t start = 0;
    // Every NUL closes one string, so "ab\0\0" yields {"ab", ""}: empty insertion strings survive
    // the round trip.
    for (std::size_t end = joined.find(u'\0'); end != std::u16string::npos;
         end = joined.find(u'\0', start)) {
        strings.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

std::int64_t ToMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The log's size row: SQLITE_OK with both numbers, or the error.
int ReadLogSize(SqliteDatabase& db, std::int64_t& total, std::int64_t& maximum) {
    SqliteStatement select;
    int rc = db.Prepare("SELECT total_bytes, max_bytes FROM log_size WHERE id = 0", select);
    if (rc == SQLITE_OK) rc = select.Step();
    // OpenStore always creates the row, so its absence means a damaged store and is reported as
    // corruption.
    if (rc == SQLITE_DONE) return SQLITE_CORRUPT;  // the row is made with the tables
    if (rc != SQLITE_ROW) return rc;
    total = select.ColumnInt64(0);
    maximum = select.ColumnInt64(1);
    return SQLITE_OK;
}

// Deletes the oldest entries until `needed` more bytes fit below the maximum; updates `total`.
int MakeRoom(SqliteDatabase& db, std::int64_t needed, std::int64_t maximum, std::int64_t& total) {
    // Works in batches of the 64 oldest rows, subtracting each row's bytes from `total` until
    // `needed` fits, then deletes every row up to the last one counted. Example: maximum 100,
    // total 90, needed 30: rows of 15 and 10 bytes leave 75, then 65, which is at most 70, so both
    // go in one DELETE. When a whole batch is not enough, the outer loop reads the next 64.
    while (total + needed > maximum) {
        SqliteStatement oldest;
        int rc = db.Prepare(std::string("SELECT record_number, ") + kEntryBytesSql +
                                " FROM entries ORDER BY record_number LIMIT 64",
                            oldest);
        std::int64_t last = -1;
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = oldest.Step();
            if (rc != SQLITE_ROW) break;
            last = oldest.ColumnInt64(0);
            total -= oldest.ColumnInt64(1);
            if (total + needed <= maximum) break;
        }
        // SQLITE_ROW means the fit was reached mid-batch and SQLITE_DONE that the batch ran out;
        // any other code is a Prepare or Step error.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return rc;
        // No rows were left while `total` still exceeded the room: the total is replaced by 0,
        // which the caller writes back, and Report has already refused entries bigger than the
        // maximum, so its entry then fits.
        if (last < 0) {
            total = 0;  // nothing left to delete: the count was off
            break;
        }
        SqliteStatement remove;
        rc = db.Prepare("DELETE FROM entries WHERE record_number <= ?", remove);
        if (rc == SQLITE_OK) rc = remove.BindInt64(1, last);
        if (rc == SQLITE_OK) rc = remove.Step();
        if (rc != SQLITE_DONE) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

std::optional<std::filesystem::path> EventLogDatabasePath() {
    auto root = MachineRoot();
    if (!root) return std::nullopt;
    return *root / "eventlog.sqlite";
}

LONG SetEventLogMaximumSize(const std::filesystem::path& database, std::size_t maxBytes) {
    if (maxBytes < kMinEventLogMaxBytes) return ERROR_INVALID_PARAMETER;
    SqliteDatabase db;
    if (const LONG result = OpenStore(database, db); result != ERROR_SUCCESS) return result;
    SqliteTransaction transaction(db);
    std::int64_t total = 0;
    std::int64_t maximum = 0;
    int rc = transaction.Begin();
    // The stored maximum is read only along with the row; it is then replaced by the new one,
    // while `total` is kept for MakeRoom.
    if (rc == SQLITE_OK) rc = ReadLogSize(db, total, maximum);
    maximum = static_cast<std::int64_t>(maxBytes);
    // With needed 0 only what exceeds the new maximum goes: shrinking to 64 KiB drops the oldest
    // entries until at most 64 KiB remain.
    if (rc == SQLITE_OK) rc = MakeRoom(db, 0, maximum, total);
    SqliteStatement update;
    if (rc == SQLITE_OK) {
        rc = db.Prepare("UPDATE log_size SET total_bytes = ?, max_bytes = ? WHERE id = 0", update);
    }
    if (rc == SQLITE_OK) rc = update.BindInt64(1, total);
    if (rc == SQLITE_OK) rc = update.BindInt64(2, maximum);
    // An UPDATE that succeeds returns SQLITE_DONE; anything else becomes SQLITE_ERROR and thus
    // ERROR_WRITE_FAULT.
    if (rc == SQLITE_OK) rc = update.Step() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = transaction.Commit();
    return rc == SQLITE_OK ? ERROR_SUCCESS : ErrorFromSqlite(rc, ERROR_WRITE_FAULT);
}

// ---- EventSource -----------------------------------------------------------------------------

struct EventSource::State {
    // The connection is shared by every thread reporting through this source, so each Report holds
    // this mutex for its whole transaction.
    std::mutex mutex;  // guards db
    SqliteDatabase db;
    std::string sourceUtf8;
    std::string computerUtf8;
};

EventSource::EventSource() = default;
EventSource::EventSource(EventSource&&) noexcept = default;
EventSource& EventSource::operator=(EventSource&&) noexcept = default;
EventSource::~EventSource() = default;

void EventSource::Deregister() { state_.reset(); }

LONG EventSource::Register(std::u16string_view sourceName, EventSource& out) {
    out.Deregister();
    const auto database = EventLogDatabasePath();
    if (!database) return ERROR_PATH_NOT_FOUND;
    return Register(*database, sourceName, out);
}

LONG EventSource::Register(const std::filesystem::path& database, std::u16string_view sourceName,
                           EventSource& out) {
    out.Deregister();
    if (sourceName.empty()) return ERROR_INVALID_PARAMETER;
    // The state is completed before it is moved into `out`, so `out` is left unregistered by any
    // failure and never holds a half-opened store.
    auto state = std::make_unique<State>();
    if (const LONG result = OpenStore(database, state->db); result != ERROR_SUCCESS) {
        return result;
    }
    state->sourceUtf8 = Utf16ToUtf8(sourceName);
    // A computer name that cannot be read is stored as an empty string instead of failing the
    // registration.
    state->computerUtf8 = Utf16ToUtf8(ComputerName().value_or(std::u16string()));
    out.state_ = std::move(state);
    return ERROR_SUCCESS;
}

LONG EventSource::Report(WORD type, WORD category, DWORD eventId,
                         std::span<const std::u16string_view> strings,
                         std::span<const BYTE> data) const {
    if (!state_) return ERROR_INVALID_HANDLE;
    // These checks run before the lock and touch no database, so rejected calls change nothing. A
    // string's length counts only up to its first NUL, matching what EncodeStrings stores.
    if (strings.size() > kMaxEventStrings) return ERROR_INVALID_PARAMETER;
    for (const std::u16string_view text : strings) {
        if (text.substr(0, text.find(u'\0')).size() > kMaxEventStringChars) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    const std::vector<std::uint8_t> encoded = EncodeStrings(strings);
    // The time comes from CurrentClock, so an injected clock decides timeGenerated.
    const std::int64_t now = ToMilliseconds(CurrentClock().Now());
    // Example: strings {"ab", "c"} encode to 10 bytes; with 4 data bytes, a 3-byte source and a
    // 4-byte computer name the entry counts 10 + 4 + 3 + 4 + 64 = 85 bytes, the same value
    // kEntryBytesSql later computes for its row.
    const std::int64_t entryBytes = static_cast<std::int64_t>(
        encoded.size() + data.size() + state_->sourceUtf8.size() + state_->computerUtf8.size() +
        kEntryFixedBytes);

    std::lock_guard lock(state_->mutex);
    SqliteDatabase& db = state_->db;
    // BEGIN IMMEDIATE takes the write lock first, waiting (busy time-out) for writers in other
    // processes, so the size row and the entries change together.
    SqliteTransaction transaction(db);
    std::int64_t total = 0;
    std::int64_t maximum = 0;
    int rc = transaction.Begin();
    if (rc == SQLITE_OK) rc = ReadLogSize(db, total, maximum);
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc, ERROR_WRITE_FAULT);
    // Checked before MakeRoom, so an entry that can never fit deletes nothing.
    if (entryBytes > maximum) return ERROR_INVALID_PARAMETER;  // it could never fit
    rc = MakeRoom(db, entryBytes, maximum, total);
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc, ERROR_WRITE_FAULT);

    SqliteStatement insert;
    rc = db.Prepare(
        "INSERT INTO entries (time_generated_ms, source, computer, event_type, category,"
        " event_id, process_id, thread_id, strings, data)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        insert);
    const bool bound =
        rc == SQLITE_OK && insert.BindInt64(1, now) == SQLITE_OK &&
        insert.BindText(2, state_->sourceUtf8) == SQLITE_OK &&
        insert.BindText(3, state_->computerUtf8) == SQLITE_OK &&
        insert.BindInt64(4, type) == SQLITE_OK && insert.BindInt64(5, category) == SQLITE_OK &&
        insert.BindInt64(6, eventId) == SQLITE_OK &&
        insert.BindInt64(7, static_cast<std::int64_t>(getpid())) == SQLITE_OK &&
        insert.BindInt64(8, CurrentThreadId()) == SQLITE_OK &&
        insert.BindBlob(9, encoded) == SQLITE_OK && insert.BindBlob(10, data) == SQLITE_OK;
    if (!bound || insert.Step() != SQLITE_DONE) return ERROR_WRITE_FAULT;
    SqliteStatement update;
    rc = db.Prepare("UPDATE log_size SET total_bytes = ? WHERE id = 0", update);
    // `total` has already been reduced by MakeRoom, so the row ends as the size of what remains
    // plus this entry.
    if (rc == SQLITE_OK) rc = update.BindInt64(1, total + entryBytes);
    if (rc == SQLITE_OK) rc = update.Step();
    if (rc != SQLITE_DONE || transaction.Commit() != SQLITE_OK) return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

// ---- EventLogReader --------------------------------------------------------------------------

struct EventLogReader::State {
    SqliteDatabase db;
};

EventLogReader::EventLogReader() = default;
EventLogReader::EventLogReader(EventLogReader&&) noexcept = default;
EventLogReader& EventLogReader::operator=(EventLogReader&&) noexcept = default;
EventLogReader::~EventLogReader() = default;

LONG EventLogReader::Open(EventLogReader& out) {
    out.state_.reset();
    const auto database = EventLogDatabasePath();
    if (!database) return ERROR_PATH_NOT_FOUND;
    return Open(*database, out);
}

LONG EventLogReader::Open(const std::filesystem::path& database, EventLogReader& out) {
    out.state_.reset();
    auto state = std::make_unique<State>();
    // OpenStore creates the tables when absent, so a reader on a missing file sees an empty log
    // instead of an error.
    if (const LONG result = OpenStore(database, state->db); result != ERROR_SUCCESS) {
        return result;
    }
    out.state_ = std::move(state);
    return ERROR_SUCCESS;
}

LONG EventLogReader::Read(std::vector<EventLogEntry>& entries, std::int64_t afterRecord,
                          std::size_t maxEntries) const {
    entries.clear();
    if (!state_) return ERROR_INVALID_HANDLE;
    SqliteStatement select;
    // Record numbers above `afterRecord` in ascending order let a caller resume from the last
    // number it got; LIMIT comes from maxEntries, so 0 yields an empty page.
    if (state_->db.Prepare("SELECT record_number, time_generated_ms, source, computer, event_type,"
                           " category, event_id, process_id, thread_id, strings, data"
                           " FROM entries WHERE record_number > ? ORDER BY record_number"
                           " LIMIT ?",
                           select) != SQLITE_OK ||
        select.BindInt64(1, afterRecord) != SQLITE_OK ||
        select.BindInt64(2, static_cast<std::int64_t>(maxEntries)) != SQLITE_OK) {
        return ERROR_READ_FAULT;
    }
    int rc = SQLITE_OK;
    while ((rc = select.Step()) == SQLITE_ROW) {
        EventLogEntry entry;
        auto strings = DecodeStrings(select.ColumnBlob(9));
        // SQLite columns do not force their declared type (a BLOB written to a TEXT column stays a
        // BLOB), so each value's own type is checked along with the string blob's layout.
        const bool wellFormed = strings && select.ColumnType(2) == SQLITE_TEXT &&
                                select.ColumnType(3) == SQLITE_TEXT &&
                                select.ColumnType(9) == SQLITE_BLOB &&
                                select.ColumnType(10) == SQLITE_BLOB;
        if (!wellFormed) {
            // The whole page is dropped, so a caller never sees the entries after a damaged one as
            // if it were absent.
            entries.clear();
            return ERROR_EVENTLOG_FILE_CORRUPT;  // a damaged record is reported, never skipped
        }
        entry.recordNumber = select.ColumnInt64(0);
        entry.timeGenerated =
            std::chrono::system_clock::time_point(std::chrono::milliseconds(select.ColumnInt64(1)));
        entry.source = Utf8ToUtf16(select.ColumnText(2));
        entry.computer = Utf8ToUtf16(select.ColumnText(3));
        entry.type = static_cast<WORD>(select.ColumnInt64(4));
        entry.category = static_cast<WORD>(select.ColumnInt64(5));
        entry.eventId = static_cast<DWORD>(select.ColumnInt64(6));
        entry.processId = static_cast<DWORD>(select.ColumnInt64(7));
        entry.threadId = static_cast<DWORD>(select.ColumnInt64(8));
        entry.strings = std::move(*strings);
        const auto data = select.ColumnBlob(10);
        entry.data.assign(data.begin(), data.end());
        entries.push_back(std::move(entry));
    }
    // Rows already read before a failing step are discarded too, so `entries` is empty after every
    // error.
    if (rc != SQLITE_DONE) {
        entries.clear();
        return ErrorFromSqlite(rc, ERROR_READ_FAULT);
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
