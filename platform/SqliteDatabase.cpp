#include "platform/SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/SqliteStatementPool.h"

namespace platform {
namespace {

// Creates the file owner-only when absent, without touching the process umask; an existing file
// keeps its mode.
int CreateOwnerOnly(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return (errno == EACCES || errno == EPERM || errno == EROFS) ? SQLITE_PERM
                                                                     : SQLITE_CANTOPEN;
    }
    close(fd);
    return SQLITE_OK;
}

// Switches to WAL (a no-op when the file already is). Changing the journal mode can report
// SQLITE_BUSY without consulting the busy handler while another process opens the same new file,
// so that case is retried until the busy time-out has passed.
int EnableWal(sqlite3* db, std::chrono::milliseconds busy_timeout) {
    const auto deadline = std::chrono::steady_clock::now() + busy_timeout;
    for (;;) {
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(other.db_), pool_(std::move(other.pool_)) {
    other.db_ = nullptr;
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = other.db_;
        pool_ = std::move(other.pool_);
        other.db_ = nullptr;
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::Close() {
    if (pool_) {
        pool_->Close();
        pool_.reset();
    }
    if (db_ == nullptr) return;
    // Statements still handed out keep the connection open until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

int SqliteDatabase::Open(const std::filesystem::path& file,
                         std::chrono::milliseconds busy_timeout) {
    Close();
    if (const int rc = CreateOwnerOnly(file); rc != SQLITE_OK) return rc;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);  // sqlite3_open_v2 may hand out a handle even on failure
        return rc;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout.count()));
    // Reading the journal mode reads the header: a file that is not a database fails here.
    rc = EnableWal(db_, busy_timeout);
    if (rc == SQLITE_OK) {
        // In WAL mode NORMAL loses nothing when a process dies; only a power cut can lose the
        // last commits.
        rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        Close();
        return rc;
    }
    pool_ = std::make_shared<SqliteStatementPool>();
    return rc;
}

int SqliteDatabase::Execute(const char* sql) {
    if (db_ == nullptr) return SQLITE_MISUSE;
    SqliteStatement statement;
    int rc = Prepare(sql, statement);
    if (rc != SQLITE_OK) return rc;
    // A text of several statements (or of none) runs the plain way.
    if (!statement.IsValid() || std::string_view(sqlite3_sql(statement.statement_)) != sql) {
        statement = SqliteStatement();
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    }
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int SqliteDatabase::Prepare(std::string_view sql, SqliteStatement& statement) {
    statement = SqliteStatement();
    if (db_ == nullptr) return SQLITE_MISUSE;
    statement.pool_ = pool_;
    statement.statement_ = pool_ ? pool_->Take(sql) : nullptr;
    if (statement.statement_ != nullptr) return SQLITE_OK;
    return sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement.statement_,
                              nullptr);
}

std::string SqliteDatabase::LastErrorMessage() const {
    if (db_ == nullptr) return "database not open";
    return sqlite3_errmsg(db_);
}

std::int64_t SqliteDatabase::LastInsertRowId() const {
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqliteDatabase::Changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(other.statement_), pool_(std::move(other.pool_)) {
    other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        Release();
        statement_ = other.statement_;
        pool_ = std::move(other.pool_);
        other.statement_ = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { Release(); }

void SqliteStatement::Release() {
    if (pool_) {
        pool_->Give(statement_);
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
    pool_.reset();
}

int SqliteStatement::BindInt64(int index, std::int64_t value) {
    return sqlite3_bind_int64(statement_, index, value);
}

int SqliteStatement::BindText(int index, std::string_view utf8) {
    return sqlite3_bind_text64(statement_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

int SqliteStatement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob is still a blob, not NULL: give SQLite a valid pointer.
    static constexpr std::uint8_t kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    return sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT);
}

int SqliteStatement::BindNull(int index) { return sqlite3_bind_null(statement_, index); }

int SqliteStatement::Step() {
    if (statement_ == nullptr) return SQLITE_MISUSE;
    return sqlite3_step(statement_);
}

std::int64_t SqliteStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::ColumnText(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::span<const std::uint8_t> SqliteStatement::ColumnBlob(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

bool SqliteStatement::ColumnIsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int SqliteStatement::ColumnType(int column) const {
    return sqlite3_column_type(statement_, column);
}

void SqliteStatement::Reset() {
    if (statement_ != nullptr) sqlite3_reset(statement_);
}

SqliteTransaction::~SqliteTransaction() {
    if (active_ && db_.Handle() != nullptr && sqlite3_get_autocommit(db_.Handle()) == 0) {
        (void)db_.Execute("ROLLBACK");
    }
}

int SqliteTransaction::Begin() {
    const int rc = db_.Execute("BEGIN IMMEDIATE");
    active_ = rc == SQLITE_OK;
    return rc;
}

int SqliteTransaction::Commit() {
    const int rc = db_.Execute("COMMIT");
    if (rc == SQLITE_OK) active_ = false;
    return rc;
}

}  // namespace platform
