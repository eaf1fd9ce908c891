#include "platform/EventLogStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <mutex>

#include "platform/Clock.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteDatabase.h"
#include "platform/Thread.h"
#include "platform/WideText.h"

namespace platform {
namespace {

constexpr const char* kSchema =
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
    " data BLOB NOT NULL)";

LONG OpenStore(const std::filesystem::path& database, SqliteDatabase& db) {
    const int rc = db.Open(database);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) return ERROR_EVENTLOG_FILE_CORRUPT;
    if (rc != SQLITE_OK) return ERROR_EVENTLOG_CANT_START;
    const int schema = db.Execute(kSchema);
    if (schema == SQLITE_NOTADB || schema == SQLITE_CORRUPT) return ERROR_EVENTLOG_FILE_CORRUPT;
    if (schema != SQLITE_OK) return ERROR_EVENTLOG_CANT_START;
    return ERROR_SUCCESS;
}

std::vector<std::uint8_t> EncodeStrings(std::span<const std::u16string_view> strings) {
    std::u16string joined;
    for (const std::u16string_view text : strings) {
        joined += text.substr(0, text.find(u'\0'));
        joined += u'\0';
    }
    return ToUtf16LeBytes(joined);
}

std::vector<std::u16string> DecodeStrings(std::span<const std::uint8_t> bytes) {
    const std::u16string joined = FromUtf16LeBytes(bytes);
    std::vector<std::u16string> strings;
    std::size_t start = 0;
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

}  // namespace

std::optional<std::filesystem::path> EventLogDatabasePath() {
    auto root = MachineRoot();
    if (!root) return std::nullopt;
    return *root / "eventlog.sqlite";
}

// ---- EventSource -----------------------------------------------------------------------------

struct EventSource::State {
    std::mutex mutex;  // guards db and insert
    SqliteDatabase db;
    SqliteStatement insert;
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
    auto state = std::make_unique<State>();
    if (const LONG result = OpenStore(database, state->db); result != ERROR_SUCCESS) {
        return result;
    }
    const int rc = state->db.Prepare(
        "INSERT INTO entries (time_generated_ms, source, computer, event_type, category,"
        " event_id, process_id, thread_id, strings, data)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        state->insert);
    if (rc != SQLITE_OK) return ERROR_EVENTLOG_CANT_START;
    state->sourceUtf8 = Utf16ToUtf8(sourceName);
    state->computerUtf8 = Utf16ToUtf8(ComputerName().value_or(std::u16string()));
    out.state_ = std::move(state);
    return ERROR_SUCCESS;
}

LONG EventSource::Report(WORD type, WORD category, DWORD eventId,
                         std::span<const std::u16string_view> strings,
                         std::span<const BYTE> data) const {
    if (!state_) return ERROR_INVALID_HANDLE;
    if (strings.size() > kMaxEventStrings) return ERROR_INVALID_PARAMETER;
    const std::vector<std::uint8_t> encoded = EncodeStrings(strings);
    const std::int64_t now = ToMilliseconds(CurrentClock().Now());

    std::lock_guard lock(state_->mutex);
    SqliteStatement& insert = state_->insert;
    insert.Reset();
    const bool bound =
        insert.BindInt64(1, now) == SQLITE_OK &&
        insert.BindText(2, state_->sourceUtf8) == SQLITE_OK &&
        insert.BindText(3, state_->computerUtf8) == SQLITE_OK &&
        insert.BindInt64(4, type) == SQLITE_OK && insert.BindInt64(5, category) == SQLITE_OK &&
        insert.BindInt64(6, eventId) == SQLITE_OK &&
        insert.BindInt64(7, static_cast<std::int64_t>(getpid())) == SQLITE_OK &&
        insert.BindInt64(8, CurrentThreadId()) == SQLITE_OK &&
        insert.BindBlob(9, encoded) == SQLITE_OK && insert.BindBlob(10, data) == SQLITE_OK;
    if (!bound) return ERROR_WRITE_FAULT;
    // BEGIN IMMEDIATE takes the write lock first, waiting (busy time-out) for writers in other
    // processes.
    SqliteTransaction transaction(state_->db);
    if (transaction.Begin() != SQLITE_OK) return ERROR_WRITE_FAULT;
    const bool inserted = insert.Step() == SQLITE_DONE;
    insert.Reset();
    if (!inserted || transaction.Commit() != SQLITE_OK) return ERROR_WRITE_FAULT;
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
    if (const LONG result = OpenStore(database, state->db); result != ERROR_SUCCESS) {
        return result;
    }
    out.state_ = std::move(state);
    return ERROR_SUCCESS;
}

LONG EventLogReader::Read(std::vector<EventLogEntry>& entries, std::int64_t afterRecord) const {
    entries.clear();
    if (!state_) return ERROR_INVALID_HANDLE;
    SqliteStatement select;
    if (state_->db.Prepare("SELECT record_number, time_generated_ms, source, computer, event_type,"
                           " category, event_id, process_id, thread_id, strings, data"
                           " FROM entries WHERE record_number > ? ORDER BY record_number",
                           select) != SQLITE_OK ||
        select.BindInt64(1, afterRecord) != SQLITE_OK) {
        return ERROR_READ_FAULT;
    }
    int rc = SQLITE_OK;
    while ((rc = select.Step()) == SQLITE_ROW) {
        EventLogEntry entry;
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
        entry.strings = DecodeStrings(select.ColumnBlob(9));
        const auto data = select.ColumnBlob(10);
        entry.data.assign(data.begin(), data.end());
        entries.push_back(std::move(entry));
    }
    if (rc != SQLITE_DONE) {
        entries.clear();
        return ERROR_READ_FAULT;
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
