// The registry store shared between processes: what one process writes, a later or a concurrent
// one sees (even when this one has answered the same reads from memory before), concurrent
// writers lose nothing, and a writer that dies inside a change never leaves a stale answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"
#include "platform/WideText.h"
#include "tests/platform/RegistryChildProcess.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

using Child = test::RegistryChild;

class RegistryProcessTest : public testing::Test {
protected:
    // Creates `path` with "Number" set to `number` and reads it back once, so this process holds
    // the answer (and keeps its store open) before another process changes anything.
    static void CreateAndReadNumber(const std::u16string& path, DWORD number, RegistryKey& key) {
        ASSERT_EQ(RegistryKey::Create(path, key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"Number", number), ERROR_SUCCESS);
        DWORD read = 0;
        ASSERT_EQ(key.GetDword(u"Number", read), ERROR_SUCCESS);
        ASSERT_EQ(read, number);
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(RegistryProcessTest, ValuesWrittenByAnEndedProcessAreReadBack) {
    ASSERT_EQ(Child({"write-types"}).ExitStatus(), 0);

    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(u"SOFTWARE\\restart", key), ERROR_SUCCESS);
    std::u16string text;
    EXPECT_EQ(key.GetString(u"Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"K\u00F6ln");
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    ASSERT_EQ(key.QueryValue(u"Expand", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(bytes.size(), (std::u16string_view(u"%SystemRoot%\\x").size() + 1) * 2);
    std::vector<std::u16string> multi;
    EXPECT_EQ(key.GetMultiString(u"Multi", multi), ERROR_SUCCESS);
    EXPECT_EQ(multi, (std::vector<std::u16string>{u"one", u"two"}));
    DWORD number = 0;
    EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0xDEADBEEFu);
    std::uint64_t big = 0;
    EXPECT_EQ(key.GetQword(u"Big", big), ERROR_SUCCESS);
    EXPECT_EQ(big, 0x0123456789ABCDEFull);
    std::vector<BYTE> blob;
    EXPECT_EQ(key.GetBinary(u"Blob", blob), ERROR_SUCCESS);
    EXPECT_EQ(blob, (std::vector<BYTE>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(key.GetString(u"", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"default");
}

TEST_F(RegistryProcessTest, ValuesChangedByAnotherProcessAreSeenThroughTheOpenStore) {
    RegistryKey key;
    ASSERT_NO_FATAL_FAILURE(CreateAndReadNumber(u"Software\\Restart", 7, key));
    DWORD number = 0;

    ASSERT_EQ(Child({"write-types"}).ExitStatus(), 0);

    EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0xDEADBEEFu);
    RegistryKey reopened;
    ASSERT_EQ(RegistryKey::Open(u"Software\\Restart", reopened), ERROR_SUCCESS);
    std::u16string text;
    EXPECT_EQ(reopened.GetString(u"Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"K\u00F6ln");
}

TEST_F(RegistryProcessTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kValuesPerChild = 200;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(fcntl(gate[1], F_SETFD, FD_CLOEXEC), 0);  // only the test holds the write end
    const std::string gate_fd = std::to_string(gate[0]);
    Child first({"write-many", "first", std::to_string(kValuesPerChild), gate_fd});
    Child second({"write-many", "second", std::to_string(kValuesPerChild), gate_fd});
    close(gate[0]);
    close(gate[1]);  // end of file on the gate: both children start writing now
    ASSERT_EQ(first.ExitStatus(), 0);
    ASSERT_EQ(second.ExitStatus(), 0);

    RegistryKey stress;
    ASSERT_EQ(RegistryKey::Open(u"Software\\Stress", stress), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(stress.QueryInfo(nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kValuesPerChild);
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < kValuesPerChild; ++i) {
            DWORD value = 0;
            const std::string name = std::string(prefix) + "-" + std::to_string(i);
            ASSERT_EQ(stress.GetDword(Utf8ToUtf16(name), value), ERROR_SUCCESS) << name;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    // Both created the same ten keys: each exists once and holds the values of both.
    RegistryKey shared;
    ASSERT_EQ(stress.OpenKey(u"Shared", shared), ERROR_SUCCESS);
    DWORD subkeys = 0;
    ASSERT_EQ(shared.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 10u);
    RegistryKey level;
    ASSERT_EQ(shared.OpenKey(u"Level3", level), ERROR_SUCCESS);
    ASSERT_EQ(level.QueryInfo(nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kValuesPerChild / 10);
}

// Every answer below is read once before the other process changes the store, so this process
// holds it in memory; the next read must give the store's new answer all the same.
TEST_F(RegistryProcessTest, ChangesByAnotherProcessReachAnswersReadBefore) {
    struct Case {
        const char* name;
        std::vector<std::string> child;  // the arguments after the key's path is put in
        LONG number_result;              // the held key's "Number" (7 before)
        DWORD number;
        LONG missing_result;  // the held key's "Missing" (absent before)
        LONG later_result;    // opening the subkey "Later" (absent before)
        LONG key_result;      // opening the key anew
    };
    const Case cases[] = {
        {"value replaced",
         {"set-dword", "", "Number", "8"},
         ERROR_SUCCESS,
         8,
         ERROR_FILE_NOT_FOUND,
         ERROR_FILE_NOT_FOUND,
         ERROR_SUCCESS},
        {"missing value written",
         {"set-dword", "", "Missing", "5"},
         ERROR_SUCCESS,
         7,
         ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND,
         ERROR_SUCCESS},
        {"value deleted",
         {"delete-value", "", "Number"},
         ERROR_FILE_NOT_FOUND,
         0,
         ERROR_FILE_NOT_FOUND,
         ERROR_FILE_NOT_FOUND,
         ERROR_SUCCESS},
        {"missing subkey made",
         {"set-dword", "\\Later", "Any", "1"},
         ERROR_SUCCESS,
         7,
         ERROR_FILE_NOT_FOUND,
         ERROR_SUCCESS,
         ERROR_SUCCESS},
        {"key deleted",
         {"delete-tree", ""},
         ERROR_KEY_DELETED,
         0,
         ERROR_KEY_DELETED,
         ERROR_FILE_NOT_FOUND,
         ERROR_FILE_NOT_FOUND},
    };
    // Each case also with a change of this process's own after the other's: that one must not
    // keep what was read before the other's.
    for (const bool own_change_after : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (own_change_after ? ", then an own change" : ""));
            const std::string path =
                std::string("Software\\Seen\\") + c.name + (own_change_after ? " then own" : "");
            const std::u16string wide_path = Utf8ToUtf16(path);
            RegistryKey key;
            ASSERT_NO_FATAL_FAILURE(CreateAndReadNumber(wide_path, 7, key));
            const auto read_all = [&](LONG& number_result, DWORD& number, LONG& missing_result,
                                      LONG& later_result, LONG& key_result) {
                number = 0;
                number_result = key.GetDword(u"Number", number);
                DWORD missing = 0;
                missing_result = key.GetDword(u"Missing", missing);
                RegistryKey later;
                later_result = RegistryKey::Open(wide_path + u"\\Later", later);
                RegistryKey again;
                key_result = RegistryKey::Open(wide_path, again);
            };
            LONG number_result = 0, missing_result = 0, later_result = 0, key_result = 0;
            DWORD number = 0;
            read_all(number_result, number, missing_result, later_result, key_result);
            ASSERT_EQ(number, 7u);
            ASSERT_EQ(missing_result, ERROR_FILE_NOT_FOUND);
            ASSERT_EQ(later_result, ERROR_FILE_NOT_FOUND);

            const std::uint64_t stamp = key.ChangeStamp();
            EXPECT_NE(stamp, 0u);
            EXPECT_EQ(key.ChangeStamp(), stamp) << "reading changes nothing";

            std::vector<std::string> args = c.child;
            args[1] = path + args[1];
            ASSERT_EQ(Child(args).ExitStatus(), 0);
            EXPECT_NE(key.ChangeStamp(), stamp);
            if (own_change_after) {
                RegistryKey own;
                ASSERT_EQ(RegistryKey::Create(u"Software\\Seen\\Own", own), ERROR_SUCCESS);
                ASSERT_EQ(own.SetDword(u"Any", 1), ERROR_SUCCESS);
            }

            read_all(number_result, number, missing_result, later_result, key_result);
            EXPECT_EQ(number_result, c.number_result);
            if (c.number_result == ERROR_SUCCESS) {
                EXPECT_EQ(number, c.number);
            }
            EXPECT_EQ(missing_result, c.missing_result);
            EXPECT_EQ(later_result, c.later_result);
            EXPECT_EQ(key_result, c.key_result);
        }
    }
}

// A writer killed before, during or after its commit: the next read gives what the store holds
// (the old value unless the commit was made), and the change counter is settled again by that
// read, so answers are kept in memory again and the next change still reaches them.
TEST_F(RegistryProcessTest, AWriterKilledInsideAChangeNeverLeavesAStaleAnswer) {
    struct Case {
        const char* stage;
        DWORD expected;
    };
    const Case cases[] = {{"counted", 1}, {"written", 1}, {"committed", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        const std::string path = std::string("Software\\Killed\\") + c.stage;
        RegistryKey key;
        ASSERT_NO_FATAL_FAILURE(CreateAndReadNumber(Utf8ToUtf16(path), 1, key));
        DWORD number = 0;

        Child killed({"die-in-change", c.stage, path, "Number", "2"});
        ASSERT_EQ(killed.KillingSignal(), SIGKILL);

        EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
        EXPECT_EQ(number, c.expected);
        const auto counter = RegistryGeneration::Open(*RegistryDatabasePath());
        ASSERT_NE(counter, nullptr);
        EXPECT_TRUE(RegistryGeneration::IsSettled(counter->Current()));

        ASSERT_EQ(Child({"set-dword", path, "Number", "3"}).ExitStatus(), 0);
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
            EXPECT_EQ(number, 3u);
        }
    }
}

// A writer still alive inside its change (another counter object, as another process holds):
// readers go to the store meanwhile, but never take the writer for a dead one.
TEST_F(RegistryProcessTest, AWriterStillInsideItsChangeIsNotTakenForADeadOne) {
    RegistryKey key;
    ASSERT_NO_FATAL_FAILURE(CreateAndReadNumber(u"Software\\Alive", 1, key));
    DWORD number = 0;
    const auto other = RegistryGeneration::Open(*RegistryDatabasePath());
    ASSERT_NE(other, nullptr);
    {
        const RegistryGeneration::Change change(other.get());
        EXPECT_EQ(key.ChangeStamp(), 0u) << "a change under way: the stamp cannot tell";
        EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
        EXPECT_EQ(number, 1u);
        EXPECT_FALSE(RegistryGeneration::IsSettled(other->Current()));
        ASSERT_EQ(key.SetDword(u"Number", 2), ERROR_SUCCESS);
        EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
        EXPECT_EQ(number, 2u);
        EXPECT_FALSE(RegistryGeneration::IsSettled(other->Current()));
    }
    EXPECT_TRUE(RegistryGeneration::IsSettled(other->Current()));
    EXPECT_NE(key.ChangeStamp(), 0u);
    EXPECT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 2u);
}

}  // namespace
}  // namespace platform
