// The registry store shared between processes: what one process writes, a later or a concurrent
// one sees, and concurrent writers lose nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tests/support/ScopedMachineRoot.h"

extern char** environ;

namespace platform {
namespace {

// A child process running platform_registry_child; the environment (and so the machine root) is
// inherited.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        args.insert(args.begin(), VX_REGISTRY_CHILD);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        spawned_ =
            posix_spawn(&pid_, VX_REGISTRY_CHILD, nullptr, nullptr, argv.data(), environ) == 0;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { (void)ExitStatus(); }

    // The exit status, or -1 when the child could not be run or did not exit normally.
    int ExitStatus() {
        if (!spawned_) return -1;
        if (!status_) {
            int status = 0;
            status_ =
                waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return *status_;
    }

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
    std::optional<int> status_;
};

class RegistryProcessTest : public testing::Test {
protected:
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
    // The store of this process is open (and kept open) before the child writes.
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(u"Software\\Restart", key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(u"Number", 7), ERROR_SUCCESS);
    DWORD number = 0;
    ASSERT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
    ASSERT_EQ(number, 7u);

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

}  // namespace
}  // namespace platform
