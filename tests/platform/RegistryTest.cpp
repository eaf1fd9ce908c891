/*
 * Checks the registry API within one process, each test against a fresh machine root from
 * vxtest::ScopedMachineRoot. The RegistryTest fixture opens Software\Test before every test body,
 * and the tests drive it through typed and raw reads and writes, size probing, name and data
 * limits, case-insensitive lookup, enumeration order and deletion of keys and trees. Several tests
 * reach past the API: they open the database file with SqliteDatabase to plant data directly, or
 * bump the shared change counter through RegistryGeneration. This shows which answers the store
 * serves from memory and which it reads from the file. The last tests hand it damaged, foreign or
 * empty files and expect error codes rather than a crash.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"
#include "platform/SqliteDatabase.h"
#include "platform/WideText.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

// Writes each UTF-16 unit low byte first, then high byte, i.e. UTF-16LE as the store keeps
// strings; u"A" (0x0041) gives {0x41, 0x00}. No NUL is added: callers that want one put it in the
// text with an explicit length.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

// Every test gets its own machine root and the key Software\Test in it.
class RegistryTest : public testing::Test {
protected:
    // Runs after the members are built, so root_ already exists when the key is created; a fatal
    // failure here makes gtest skip the test body.
    void SetUp() override {
        ASSERT_EQ(RegistryKey::Create(u"Software\\Test", key_), ERROR_SUCCESS);
    }

    // Uses EXPECT because ASSERT cannot return a value; on failure the failure is recorded and the
    // returned name is whatever EnumKey left.
    std::u16string KeyNameAt(const RegistryKey& key, DWORD index) {
        std::u16string name;
        EXPECT_EQ(key.EnumKey(index, name), ERROR_SUCCESS);
        return name;
    }

    // Declared before key_, so it is constructed first and destroyed last: key_ is closed before
    // the root goes away.
    vxtest::ScopedMachineRoot root_;
    RegistryKey key_;
};

TEST_F(RegistryTest, ValuesRoundTripTypeAndBytesExactly) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // The odd entries (a REG_SZ without NUL, a single byte as REG_SZ, an empty binary) must come
    // back unchanged, so the store may not normalise data by its type.
    const Case cases[] = {
        {u"Sz", REG_SZ, Utf16Bytes(std::u16string(u"text\0", 5))},
        {u"SzWithoutNul", REG_SZ, Utf16Bytes(u"text")},  // kept as the writer gave it
        {u"OddSz", REG_SZ, {0x41}},
        {u"Expand", REG_EXPAND_SZ, Utf16Bytes(std::u16string(u"%TEMP%\0", 7))},
        {u"Multi", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6))},
        {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Binary", REG_BINARY, {0x00, 0xFF, 0x00}},
        {u"EmptyBinary", REG_BINARY, {}},
        {u"None", REG_NONE, {0xAB}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(key_.SetValue(c.name, c.type, c.bytes), ERROR_SUCCESS);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name));
        // Seeded with values no case uses, so a QueryValue that leaves type alone or appends to
        // bytes instead of replacing them fails the checks.
        DWORD type = 0xFFFF;
        std::vector<BYTE> bytes{0x99};
        ASSERT_EQ(key_.QueryValue(c.name, &type, &bytes), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(RegistryTest, TypedAccessorsCheckTypeAndSize) {
    ASSERT_EQ(key_.SetString(u"Text", u"K\u00F6ln"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetDword(u"Count", 7), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetQword(u"Wide", 7), ERROR_SUCCESS);
    // SetValue accepts an 8-byte REG_DWORD; only the typed reader below rejects it.
    ASSERT_EQ(key_.SetValue(u"LongDword", REG_DWORD, std::vector<BYTE>(8, 0)), ERROR_SUCCESS);

    std::u16string text;
    DWORD number = 0;
    EXPECT_EQ(key_.GetString(u"Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"K\u00F6ln");
    std::vector<BYTE> stored;
    ASSERT_EQ(key_.QueryValue(u"Text", nullptr, &stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.size(), 10u);  // four units and the NUL, UTF-16LE
    EXPECT_EQ(key_.GetDword(u"Count", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);

    // Type and size are checked separately: a QWORD read as DWORD fails on type, while an 8-byte
    // REG_DWORD fails on size with ERROR_INVALID_DATA.
    EXPECT_EQ(key_.GetDword(u"Wide", number), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key_.GetDword(u"LongDword", number), ERROR_INVALID_DATA);
    EXPECT_EQ(key_.GetString(u"Count", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key_.GetDword(u"Missing", number), ERROR_FILE_NOT_FOUND);
    // SetString refuses a type that is not a string type.
    EXPECT_EQ(key_.SetString(u"Bad", u"x", REG_BINARY), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, SizeProbingFollowsQueryValueEx) {
    ASSERT_EQ(key_.SetBinary(u"Blob", std::vector<BYTE>{1, 2, 3, 4, 5}), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // A null data pointer with a size pointer asks only for the length and type, as in
    // RegQueryValueEx.
    EXPECT_EQ(key_.QueryValue(u"Blob", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, REG_BINARY);

    BYTE buffer[8] = {};
    // 3 is smaller than the 5 stored bytes: the call fails with ERROR_MORE_DATA and writes the
    // needed size back.
    size = 3;
    EXPECT_EQ(key_.QueryValue(u"Blob", nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 0);  // nothing copied

    size = sizeof(buffer);
    EXPECT_EQ(key_.QueryValue(u"Blob", nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[4], 5);
    // A buffer given without a size to bound it is refused.
    EXPECT_EQ(key_.QueryValue(u"Blob", nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, RefusesWhatWindowsRefusesNamesAndDataBeyondTheirBounds) {
    // Names and data exactly at the limits are accepted; one unit or byte more is refused.
    const std::u16string longest_key(kMaxRegistryKeyNameChars, u'k');
    const std::u16string longest_value(kMaxRegistryValueNameChars, u'v');
    const std::vector<BYTE> largest(kMaxRegistryValueBytes, 7);
    RegistryKey sub;
    EXPECT_EQ(key_.CreateKey(longest_key, sub), ERROR_SUCCESS);
    EXPECT_EQ(key_.CreateKey(longest_key + u"k", sub), ERROR_INVALID_PARAMETER);
    // The overlong name is the second component, so every component is checked before anything is
    // created.
    EXPECT_EQ(key_.CreateKey(u"fine\\" + longest_key + u"k", sub), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key_.OpenKey(u"fine", sub), ERROR_FILE_NOT_FOUND);  // nothing made on the way
    EXPECT_EQ(key_.SetDword(longest_value, 1), ERROR_SUCCESS);
    EXPECT_EQ(key_.SetDword(longest_value + u"v", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key_.SetBinary(u"Largest", largest), ERROR_SUCCESS);
    std::vector<BYTE> back;
    EXPECT_EQ(key_.GetBinary(u"Largest", back), ERROR_SUCCESS);
    EXPECT_EQ(back, largest);
    std::vector<BYTE> too_large = largest;
    too_large.push_back(7);
    EXPECT_EQ(key_.SetBinary(u"Largest", too_large), ERROR_INVALID_PARAMETER);
}

// A value far beyond any buffer (only a damaged or foreign store holds one: the store refuses
// to write it) costs a fixed-buffer reader only its length, never its bytes.
TEST_F(RegistryTest, FixedBufferReadersLoadAtMostWhatFits) {
    // 48 << 20 is 50,331,648 bytes.
    constexpr int kHuge = 48 << 20;
    ASSERT_EQ(key_.SetString(u"Server", u"small"), ERROR_SUCCESS);
    {
        SqliteDatabase db;
        ASSERT_EQ(db.Open(*RegistryDatabasePath()), SQLITE_OK);
        // The UPDATE has no WHERE, so it hits every stored value; in this fresh root that is only
        // "Server". zeroblob makes the large value in the file without the test holding its bytes,
        // and type 1 is REG_SZ.
        const std::string sql = "UPDATE registry_values SET type = 1, data = zeroblob(" +
                                std::to_string(kHuge) + ")";
        ASSERT_EQ(db.Execute(sql.c_str()), SQLITE_OK);
    }
    // Resets SQLite's memory high-water mark so the check at the end measures only the reads
    // below.
    sqlite3_memory_highwater(/*resetFlag=*/1);
    BYTE buffer[1024] = {};
    DWORD size = sizeof(buffer);
    DWORD type = REG_NONE;
    // The 1024-byte buffer is too small, so the reader gets ERROR_MORE_DATA and the full length
    // without the bytes being loaded.
    EXPECT_EQ(key_.QueryValue(u"Server", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, static_cast<DWORD>(kHuge));
    EXPECT_EQ(type, REG_SZ);
    size = 0;
    EXPECT_EQ(key_.QueryValue(u"Server", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, static_cast<DWORD>(kHuge));
    std::u16string text;
    EXPECT_EQ(key_.GetString(u"Server", text), ERROR_BADDB);  // beyond any value the store writes
    std::u16string name;
    std::vector<BYTE> data;
    // Asking for the data fails as GetString does, but enumerating only the name still succeeds,
    // so a bad value does not block listing.
    EXPECT_EQ(key_.EnumValue(0, name, &type, &data), ERROR_BADDB);
    EXPECT_EQ(key_.EnumValue(0, name), ERROR_SUCCESS);
    // 4 << 20 (4 MiB) is far below the 48 MiB value, so passing shows the blob was never read into
    // memory.
    EXPECT_LT(sqlite3_memory_highwater(/*resetFlag=*/0), 4 << 20) << "the value was loaded";
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegistryKey created;
    ASSERT_EQ(key_.CreateKey(u"KorvexTapi\\\u00C4rger", created), ERROR_SUCCESS);
    ASSERT_EQ(created.SetString(u"UserName", u"first"), ERROR_SUCCESS);

    RegistryKey reopened;
    ASSERT_EQ(RegistryKey::Open(u"SOFTWARE\\test\\korvextapi\\\u00E4RGER", reopened),
              ERROR_SUCCESS);
    ASSERT_EQ(reopened.SetString(u"USERNAME", u"second"), ERROR_SUCCESS);  // replaces

    std::u16string text;
    EXPECT_EQ(created.GetString(u"username", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"second");
    std::u16string name;
    EXPECT_EQ(created.EnumValue(0, name), ERROR_SUCCESS);
    // The value name keeps the spelling it was created with, not the later USERNAME.
    EXPECT_EQ(name, u"UserName");
    EXPECT_EQ(created.EnumValue(1, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(KeyNameAt(key_, 0), u"KorvexTapi");

    DWORD disposition = 0;
    RegistryKey again;
    // The disposition tells whether the case-insensitive match found an existing key or made a new
    // one.
    ASSERT_EQ(key_.CreateKey(u"KORVEXTAPI", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(key_.CreateKey(u"Other", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
}

TEST_F(RegistryTest, MissingKeysValuesAndBadPathsAreReported) {
    RegistryKey out;
    EXPECT_EQ(key_.OpenKey(u"Absent", out), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(RegistryKey::Open(u"Software\\Test\\Absent\\Deeper", out), ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    EXPECT_EQ(key_.QueryValue(u"Absent", &type, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_.DeleteValue(u"Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_.DeleteKey(u"Absent"), ERROR_FILE_NOT_FOUND);
    // A leading, a trailing and a doubled separator each make an empty component.
    for (const char16_t* bad : {u"\\Lead", u"Trail\\", u"Dou\\\\ble"}) {
        SCOPED_TRACE(Utf16ToUtf8(bad));
        EXPECT_EQ(key_.CreateKey(bad, out), ERROR_BAD_PATHNAME);
        EXPECT_EQ(key_.OpenKey(bad, out), ERROR_BAD_PATHNAME);
    }
    // A default-constructed key is not open, so any call on it gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegistryKey().SetDword(u"x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumerationListsKeysByNameAndValuesByCreation) {
    RegistryKey child;
    for (const char16_t* name : {u"gamma", u"Alpha", u"beta"}) {
        ASSERT_EQ(key_.CreateKey(name, child), ERROR_SUCCESS);
    }
    for (const char16_t* name : {u"zulu", u"Yankee", u""}) {
        ASSERT_EQ(key_.SetDword(name, 1), ERROR_SUCCESS);
    }
    // Keys come back sorted by name, not in the gamma, Alpha, beta order they were made in.
    EXPECT_EQ(KeyNameAt(key_, 0), u"Alpha");
    EXPECT_EQ(KeyNameAt(key_, 1), u"beta");
    EXPECT_EQ(KeyNameAt(key_, 2), u"gamma");
    std::u16string name;
    EXPECT_EQ(key_.EnumKey(3, name), ERROR_NO_MORE_ITEMS);

    std::vector<std::u16string> values;
    DWORD type = 0;
    std::vector<BYTE> data;
    // Stops at the first non-success result; past the third value that is expected to be
    // ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0; key_.EnumValue(i, name, &type, &data) == ERROR_SUCCESS; ++i) {
        values.push_back(name);
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(data.size(), 4u);
    }
    // Values keep creation order, and the empty (default) name is listed like any other.
    EXPECT_EQ(values, (std::vector<std::u16string>{u"zulu", u"Yankee", u""}));
    DWORD subkeys = 0;
    DWORD value_count = 0;
    EXPECT_EQ(key_.QueryInfo(&subkeys, &value_count), ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 3u);
    EXPECT_EQ(value_count, 3u);
}

TEST_F(RegistryTest, DeleteKeyNeedsALeafAndDeleteTreeTakesEverythingBelow) {
    RegistryKey leaf;
    ASSERT_EQ(key_.CreateKey(u"Branch\\Twig\\Leaf", leaf), ERROR_SUCCESS);
    ASSERT_EQ(leaf.SetDword(u"Value", 1), ERROR_SUCCESS);
    RegistryKey sibling;
    ASSERT_EQ(key_.CreateKey(u"Sibling", sibling), ERROR_SUCCESS);

    // DeleteKey refuses a key that still has subkeys and an empty path, while DeleteTree takes the
    // whole branch and matches its name ignoring case.
    EXPECT_EQ(key_.DeleteKey(u"Branch"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key_.DeleteKey(u""), ERROR_BAD_PATHNAME);
    EXPECT_EQ(key_.DeleteTree(u"BRANCH"), ERROR_SUCCESS);

    RegistryKey out;
    EXPECT_EQ(key_.OpenKey(u"Branch", out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_.OpenKey(u"Sibling", out), ERROR_SUCCESS);
    // Nothing of the subtree is left behind, not even its values.
    DWORD value = 0;
    // The handle opened before the deletion now reports the key as deleted.
    EXPECT_EQ(leaf.GetDword(u"Value", value), ERROR_KEY_DELETED);

    EXPECT_EQ(key_.DeleteKey(u"Sibling"), ERROR_SUCCESS);
    EXPECT_EQ(key_.OpenKey(u"Sibling", out), ERROR_FILE_NOT_FOUND);
}

// An open key stands for the key it was opened on, not for its path: a new key of the same name
// does not revive the old handle.
TEST_F(RegistryTest, AnOpenKeyThatWasDeletedStaysDeletedEvenWhenRecreated) {
    RegistryKey doomed;
    ASSERT_EQ(key_.CreateKey(u"Doomed", doomed), ERROR_SUCCESS);
    ASSERT_EQ(key_.DeleteKey(u"Doomed"), ERROR_SUCCESS);
    RegistryKey recreated;
    ASSERT_EQ(key_.CreateKey(u"Doomed", recreated), ERROR_SUCCESS);

    RegistryKey out;
    std::u16string name;
    EXPECT_EQ(doomed.SetDword(u"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(doomed.CreateKey(u"Child", out), ERROR_KEY_DELETED);
    EXPECT_EQ(doomed.OpenKey(u"Child", out), ERROR_KEY_DELETED);
    EXPECT_EQ(doomed.EnumKey(0, name), ERROR_KEY_DELETED);
    DWORD type = 0;
    EXPECT_EQ(doomed.QueryValue(u"x", &type, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(recreated.SetDword(u"x", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteTreeWithoutAPathEmptiesTheKeyButKeepsIt) {
    RegistryKey child;
    ASSERT_EQ(key_.CreateKey(u"Child\\Grandchild", child), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetDword(u"Own", 1), ERROR_SUCCESS);
    // With an empty path DeleteTree clears the key's subkeys and values but keeps the key; the
    // counts start at 1 so a QueryInfo that wrote nothing would fail.
    ASSERT_EQ(key_.DeleteTree(u""), ERROR_SUCCESS);
    DWORD subkeys = 1;
    DWORD values = 1;
    ASSERT_EQ(key_.QueryInfo(&subkeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(key_.SetDword(u"StillThere", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, StoreFileIsOwnerOnlyInsideAnOwnerOnlyRoot) {
    const auto database = RegistryDatabasePath();
    ASSERT_TRUE(database.has_value());
    EXPECT_EQ(*database, root_.Path() / "registry.sqlite");
    struct stat info {};
    ASSERT_EQ(stat(database->c_str(), &info), 0);
    // The 0777 mask keeps only permission bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// This process's own writes and deletions leave the answers it holds in memory standing, with the
// changed value's new answer, unless the store's change counter shows another change first.
TEST_F(RegistryTest, OwnChangesKeepTheAnswersInMemoryUnlessAnotherChangeCameFirst) {
    for (const char16_t* name : {u"A", u"B", u"C"})
        ASSERT_EQ(key_.SetDword(name, 1), ERROR_SUCCESS);
    const auto read = [&](const char16_t* name) {
        DWORD value = 0;
        const LONG result = key_.GetDword(name, value);
        // Folds value and error into one LONG: a missing value reads as -ERROR_FILE_NOT_FOUND,
        // which no stored 1, 5, 6 or 9 can equal.
        return result == ERROR_SUCCESS ? static_cast<LONG>(value) : -result;
    };
    for (const char16_t* name : {u"A", u"B", u"C"}) ASSERT_EQ(read(name), 1);

    // Behind the store's back, nothing counted: every DWORD in the file becomes 9. Only an
    // answer read from the file can show it.
    const auto database = RegistryDatabasePath();
    ASSERT_TRUE(database.has_value());
    SqliteDatabase file;
    ASSERT_EQ(file.Open(*database), SQLITE_OK);
    // X'09000000' is 9 little-endian, and type 4 is REG_DWORD, so every DWORD in the file becomes
    // 9.
    ASSERT_EQ(file.Execute("UPDATE registry_values SET data = X'09000000' WHERE type = 4"),
              SQLITE_OK);

    // Own write and delete update A and C in memory; B's held answer of 1 stays, which is how the
    // test tells a memory answer from the file's 9.
    ASSERT_EQ(key_.SetDword(u"A", 5), ERROR_SUCCESS);
    ASSERT_EQ(key_.DeleteValue(u"C"), ERROR_SUCCESS);
    EXPECT_EQ(read(u"A"), 5);
    EXPECT_EQ(read(u"B"), 1) << "the answer in memory was dropped by this process's own write";
    EXPECT_EQ(read(u"C"), -ERROR_FILE_NOT_FOUND);

    // A change counted by another writer, then one of our own: nothing in memory may stay.
    {
        // A second counter object opened on the same file.
        const auto counter = RegistryGeneration::Open(*database);
        ASSERT_NE(counter, nullptr);
        // Built and destroyed inside the block, so another writer's change starts and ends and the
        // counter moves. The own write afterwards must then drop every held answer, and B reads
        // the file's 9.
        const RegistryGeneration::Change other(counter.get());
    }
    ASSERT_EQ(key_.SetDword(u"A", 6), ERROR_SUCCESS);
    EXPECT_EQ(read(u"A"), 6);
    EXPECT_EQ(read(u"B"), 9) << "an answer from before another writer's change was kept";
}

class RegistryStoreFailureTest : public testing::Test {
protected:
    vxtest::ScopedMachineRoot root_;
};

TEST_F(RegistryStoreFailureTest, ACorruptOrUnopenableStoreGivesAnErrorNotACrash) {
    const auto database = root_.Path() / "registry.sqlite";
    {
        std::ofstream garbage(database, std::ios::binary);
        // 8192 bytes of 'x' are not an SQLite database: open and create both give ERROR_BADDB and
        // leave the key closed.
        garbage << std::string(8192, 'x');
    }
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Open(u"Software", key), ERROR_BADDB);
    EXPECT_EQ(RegistryKey::Create(u"Software", key), ERROR_BADDB);
    EXPECT_FALSE(key.IsOpen());

    std::filesystem::remove(database);
    // Only a non-success result is required here, with no particular code.
    std::filesystem::create_directory(database);  // a directory where the file should be
    EXPECT_NE(RegistryKey::OpenLocalMachine(key), ERROR_SUCCESS);
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryStoreFailureTest, AStoreOfAnotherFormatIsRefused) {
    const auto database = root_.Path() / "other.sqlite";
    {
        SqliteDatabase db;
        ASSERT_EQ(db.Open(database), 0);
        // A user_version the store does not take as its own format marks the file as foreign.
        ASSERT_EQ(db.Execute("PRAGMA user_version = 7"), 0);
    }
    RegistryKey key;
    // Uses the overload that takes a database path, so this file is opened instead of the root's
    // registry.sqlite.
    EXPECT_EQ(RegistryKey::OpenLocalMachine(database, key), ERROR_BADDB);
}

TEST_F(RegistryStoreFailureTest, AnEmptyFileIsANewStore) {
    const auto database = root_.Path() / "registry.sqlite";
    // Creates a zero-length file, which the store must take as new and set up rather than refuse
    // as corrupt.
    std::ofstream(database).close();
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Create(u"Software", key), ERROR_SUCCESS);
}

}  // namespace
}  // namespace platform
