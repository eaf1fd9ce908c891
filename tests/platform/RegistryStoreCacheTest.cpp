// The registry store kept open for a database file: a machine root that is removed (and perhaps
// made again at the same path) or swapped for another root is never served from the old file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/Registry.h"
#include "platform/SqliteDatabase.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

struct RemovedRootCase {
    const char* name;
    bool recreate_directory;
    LONG expected_open;    // opening the key written before the removal
    LONG expected_create;  // creating a key afterwards
};

class RegistryRemovedRootTest : public testing::TestWithParam<RemovedRootCase> {};

TEST_P(RegistryRemovedRootTest, AnswersFromTheFileNowAtThePath) {
    const RemovedRootCase& c = GetParam();
    vxtest::ScopedMachineRoot root;
    {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::Create(u"Software\\Kept", key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"Value", 1), ERROR_SUCCESS);
    }
    // An open key keeps its own store, as a handle does.
    RegistryKey still_open;
    ASSERT_EQ(RegistryKey::Open(u"Software\\Kept", still_open), ERROR_SUCCESS);

    std::filesystem::remove_all(root.Path());
    if (c.recreate_directory) std::filesystem::create_directories(root.Path());

    RegistryKey key;
    EXPECT_EQ(RegistryKey::Open(u"Software\\Kept", key), c.expected_open);
    EXPECT_EQ(RegistryKey::Create(u"Software\\New", key), c.expected_create);
    DWORD value = 0;
    EXPECT_EQ(still_open.GetDword(u"Value", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRemovedRootTest,
    testing::Values(RemovedRootCase{"RecreatedEmpty", true, ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
                    RemovedRootCase{"GoneMadeAgainByTheOpen", false, ERROR_FILE_NOT_FOUND,
                                    ERROR_SUCCESS}),
    [](const testing::TestParamInfo<RemovedRootCase>& info) { return info.param.name; });

TEST(RegistryStoreCacheTest, EachMachineRootReadsItsOwnStore) {
    vxtest::ScopedMachineRoot outer;
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(u"Software\\Roots", key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(u"Which", 1), ERROR_SUCCESS);
    {
        vxtest::ScopedMachineRoot inner;
        RegistryKey inner_key;
        EXPECT_EQ(RegistryKey::Open(u"Software\\Roots", inner_key), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(RegistryKey::Create(u"Software\\Roots", inner_key), ERROR_SUCCESS);
        ASSERT_EQ(inner_key.SetDword(u"Which", 2), ERROR_SUCCESS);
    }
    DWORD which = 0;
    ASSERT_EQ(RegistryKey::Open(u"Software\\Roots", key), ERROR_SUCCESS);
    EXPECT_EQ(key.GetDword(u"Which", which), ERROR_SUCCESS);
    EXPECT_EQ(which, 1u);
}

// Closing the last connection to a file may remove "<file>-wal" and "<file>-shm" by name. When the
// process's store of a removed file is dropped, those names belong to the new file, whose
// committed changes, not checkpointed into the database, live in that log: they must survive.
TEST(RegistryStoreCacheTest, DroppingTheStoreOfARemovedFileKeepsTheNewFilesLog) {
    vxtest::ScopedMachineRoot root;
    {
        RegistryKey key;
        ASSERT_EQ(RegistryKey::Create(u"Software\\Old", key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"Value", 1), ERROR_SUCCESS);
    }
    std::filesystem::remove_all(root.Path());
    std::filesystem::create_directories(root.Path());
    const auto database = root.Path() / "registry.sqlite";

    SqliteDatabase other;  // another writer of the new file, as another process would be
    ASSERT_EQ(other.Open(database), SQLITE_OK);
    ASSERT_EQ(other.Execute("CREATE TABLE kept(x INTEGER); INSERT INTO kept VALUES(42);"),
              SQLITE_OK);

    RegistryKey key;
    EXPECT_EQ(RegistryKey::Open(u"Software\\Old", key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "registry.sqlite-wal"));

    SqliteDatabase reader;
    ASSERT_EQ(reader.Open(database), SQLITE_OK);
    SqliteStatement statement;
    ASSERT_EQ(reader.Prepare("SELECT x FROM kept", statement), SQLITE_OK);
    ASSERT_EQ(statement.Step(), SQLITE_ROW);
    EXPECT_EQ(statement.ColumnInt64(0), 42);
}

}  // namespace
}  // namespace platform
