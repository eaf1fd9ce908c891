// RAII owners of an SQLite connection and statement, and an IMMEDIATE transaction.
//
// A connection keeps the compiled statements it has handed out once they are released, reset
// and unbound, and hands them out again for the same SQL text: compiling costs far more than
// running a small query.
//
// Every failure is a result (an SQLite result code such as SQLITE_NOTADB for a file that is not
// a database); nothing throws and nothing aborts on a bad file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteStatement;
class SqliteStatementPool;

// One connection. Thread-compatible: give each thread its own, or serialise use with a lock.
class SqliteDatabase {
public:
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{10000};

    SqliteDatabase();  // closed
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Opens the database file, creating it owner-only (0600) when absent (the directory must
    // exist), switches it to WAL mode and sets the busy time-out, so that writers in other
    // processes are waited for instead of failing at once. Reads the file's header, so a file
    // that is not a database fails here with SQLITE_NOTADB. Returns SQLITE_OK or the failing
    // SQLite result code; on failure the object is closed.
    [[nodiscard]] int Open(const std::filesystem::path& file,
                           std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);

    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    // Runs one or more statements, ignoring any rows. SQLITE_OK or the error.
    [[nodiscard]] int Execute(const char* sql);

    // Compiles one statement into `statement`, or hands out a kept one for the same text that
    // no other statement holds. SQLITE_OK or the error.
    [[nodiscard]] int Prepare(std::string_view sql, SqliteStatement& statement);

    // The text of the last error on this connection (for diagnostics only).
    std::string LastErrorMessage() const;

    std::int64_t LastInsertRowId() const;
    int Changes() const;

    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    // Shared with the statements handed out, which give theirs back to it (or finalize them once
    // the connection is closed), however the connection is moved or destroyed meanwhile.
    std::shared_ptr<SqliteStatementPool> pool_;
};

// One compiled statement. Thread-compatible. Given back to its connection's keeping, reset and
// unbound, when destroyed or assigned; finalized instead when the connection is closed.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1. Texts and blobs are copied by SQLite. SQLITE_OK or error.
    [[nodiscard]] int BindInt64(int index, std::int64_t value);
    [[nodiscard]] int BindText(int index, std::string_view utf8);
    [[nodiscard]] int BindBlob(int index, std::span<const std::uint8_t> bytes);
    [[nodiscard]] int BindNull(int index);

    // SQLITE_ROW (a row is ready), SQLITE_DONE or an error.
    [[nodiscard]] int Step();

    // Columns are numbered from 0 and valid after Step gave SQLITE_ROW, until the next Step.
    std::int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;
    std::span<const std::uint8_t> ColumnBlob(int column) const;
    bool ColumnIsNull(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int ColumnType(int column) const;

    // Makes the statement ready to run again; bindings stay.
    void Reset();

    bool IsValid() const { return statement_ != nullptr; }

private:
    friend class SqliteDatabase;
    void Release();

    sqlite3_stmt* statement_ = nullptr;
    std::shared_ptr<SqliteStatementPool> pool_;  // null: finalized on release
};

// A write transaction begun with BEGIN IMMEDIATE, so the write lock is taken (waiting up to the
// busy time-out) before anything is read: a read-modify-write inside it cannot lose another
// process's update. Rolled back on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db) : db_(db) {}
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    // BEGIN IMMEDIATE. SQLITE_OK, or SQLITE_BUSY after the busy time-out, or another error.
    [[nodiscard]] int Begin();
    // COMMIT. SQLITE_OK or the error (the transaction is then rolled back on destruction).
    [[nodiscard]] int Commit();

private:
    SqliteDatabase& db_;
    bool active_ = false;
};

}  // namespace platform
