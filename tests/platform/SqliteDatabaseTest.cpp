#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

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
