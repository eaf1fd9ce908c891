#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "platform/SqliteDatabase.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

class SqliteDatabaseTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db_.Open(file_), SQLITE_OK);
        ASSERT_EQ(db_.Execute("CREATE TABLE t(v INTEGER)"), SQLITE_OK);
    }

    std::int64_t Count() {
        SqliteStatement statement;
        EXPECT_EQ(db_.Prepare("SELECT COUNT(*) FROM t", statement), SQLITE_OK);
        EXPECT_EQ(statement.Step(), SQLITE_ROW);
        return statement.ColumnInt64(0);
    }

    vxtest::ScopedMachineRoot root_;
    std::filesystem::path file_ = root_.Path() / "test.sqlite";
    SqliteDatabase db_;
};

TEST_F(SqliteDatabaseTest, CreatesTheFileOwnerOnlyInWalMode) {
    struct stat info {};
    ASSERT_EQ(stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SqliteStatement statement;
    ASSERT_EQ(db_.Prepare("PRAGMA journal_mode", statement), SQLITE_OK);
    ASSERT_EQ(statement.Step(), SQLITE_ROW);
    EXPECT_EQ(statement.ColumnText(0), "wal");
}

TEST_F(SqliteDatabaseTest, TransactionRollsBackUnlessCommitted) {
    {
        SqliteTransaction transaction(db_);
        ASSERT_EQ(transaction.Begin(), SQLITE_OK);
        ASSERT_EQ(db_.Execute("INSERT INTO t VALUES(1)"), SQLITE_OK);
    }
    EXPECT_EQ(Count(), 0);
    {
        SqliteTransaction transaction(db_);
        ASSERT_EQ(transaction.Begin(), SQLITE_OK);
        ASSERT_EQ(db_.Execute("INSERT INTO t VALUES(1)"), SQLITE_OK);
        ASSERT_EQ(transaction.Commit(), SQLITE_OK);
    }
    EXPECT_EQ(Count(), 1);
}

TEST_F(SqliteDatabaseTest, BindsAndReadsBlobsIncludingEmptyOnes) {
    ASSERT_EQ(db_.Execute("CREATE TABLE b(data BLOB NOT NULL)"), SQLITE_OK);
    SqliteStatement insert;
    ASSERT_EQ(db_.Prepare("INSERT INTO b VALUES(?1)", insert), SQLITE_OK);
    ASSERT_EQ(insert.BindBlob(1, std::vector<std::uint8_t>{}), SQLITE_OK);
    EXPECT_EQ(insert.Step(), SQLITE_DONE);  // an empty blob is not NULL
    insert.Reset();
    ASSERT_EQ(insert.BindBlob(1, std::vector<std::uint8_t>{0, 1, 0}), SQLITE_OK);
    EXPECT_EQ(insert.Step(), SQLITE_DONE);

    SqliteStatement select;
    ASSERT_EQ(db_.Prepare("SELECT data FROM b ORDER BY rowid", select), SQLITE_OK);
    ASSERT_EQ(select.Step(), SQLITE_ROW);
    EXPECT_TRUE(select.ColumnBlob(0).empty());
    EXPECT_FALSE(select.ColumnIsNull(0));
    ASSERT_EQ(select.Step(), SQLITE_ROW);
    const auto bytes = select.ColumnBlob(0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<std::uint8_t>{0, 1, 0}));
}

// Statements are kept for reuse once released: one handed out again must behave as one freshly
// compiled, and must not hold on to the snapshot of its last run.
TEST_F(SqliteDatabaseTest, AStatementHandedOutAgainIsResetUnboundAndSeesLaterChanges) {
    ASSERT_EQ(db_.Execute("INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)"), SQLITE_OK);
    const char* kSelect = "SELECT v, ?1 FROM t ORDER BY v";
    {
        SqliteStatement first;
        ASSERT_EQ(db_.Prepare(kSelect, first), SQLITE_OK);
        ASSERT_EQ(first.BindInt64(1, 42), SQLITE_OK);
        ASSERT_EQ(first.Step(), SQLITE_ROW);  // released in the middle of its rows
        EXPECT_EQ(first.ColumnInt64(1), 42);
        // The same text again while the first is still held: a statement of its own.
        SqliteStatement second;
        ASSERT_EQ(db_.Prepare(kSelect, second), SQLITE_OK);
        ASSERT_EQ(second.Step(), SQLITE_ROW);
        EXPECT_EQ(second.ColumnInt64(0), 1);
        ASSERT_EQ(first.Step(), SQLITE_ROW);
        EXPECT_EQ(first.ColumnInt64(0), 2);
    }
    // Another connection adds a row; a statement left mid-step would still read the old snapshot.
    SqliteDatabase other;
    ASSERT_EQ(other.Open(file_), SQLITE_OK);
    ASSERT_EQ(other.Execute("INSERT INTO t VALUES(3)"), SQLITE_OK);

    SqliteStatement again;
    ASSERT_EQ(db_.Prepare(kSelect, again), SQLITE_OK);
    std::vector<std::int64_t> seen;
    int rc = SQLITE_ROW;
    while ((rc = again.Step()) == SQLITE_ROW) {
        seen.push_back(again.ColumnInt64(0));
        EXPECT_TRUE(again.ColumnIsNull(1)) << "a binding of an earlier user is left";
    }
    EXPECT_EQ(rc, SQLITE_DONE);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(Count(), 3);
}

// A statement may outlive its connection's closing or be moved away from it: it is finalized,
// never given back to a closed connection (the sanitizers see any use after free or leak).
TEST_F(SqliteDatabaseTest, StatementsHeldAcrossCloseAndMoveStayUsableAndAreFinalized) {
    SqliteStatement held;
    ASSERT_EQ(db_.Prepare("SELECT COUNT(*) FROM t", held), SQLITE_OK);
    SqliteDatabase moved(std::move(db_));
    ASSERT_EQ(held.Step(), SQLITE_ROW);
    EXPECT_EQ(held.ColumnInt64(0), 0);
    held.Reset();
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    // The connection stays open behind the statement until the statement goes.
    ASSERT_EQ(held.Step(), SQLITE_ROW);
    held = SqliteStatement();
    SqliteStatement after;
    EXPECT_EQ(moved.Prepare("SELECT 1", after), SQLITE_MISUSE);
}

TEST(SqliteDatabaseOpenTest, AFileThatIsNoDatabaseFailsAtOpen) {
    vxtest::ScopedMachineRoot root;
    const auto file = root.Path() / "garbage.sqlite";
    std::ofstream(file, std::ios::binary) << std::string(4096, '\x7f');
    SqliteDatabase db;
    EXPECT_EQ(db.Open(file), SQLITE_NOTADB);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Open(root.Path() / "no" / "such" / "dir.sqlite"), SQLITE_CANTOPEN);
}

}  // namespace
}  // namespace platform
