// The api token under several processes: the provider and the user-interface library both write
// it, tokens of different lengths, while others read it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "tests/support/ScopedMachineRoot.h"

extern char** environ;

namespace korvex {
namespace {

pid_t StartChild(std::vector<std::string> args) {
    args.insert(args.begin(), VX_TOKEN_CHILD);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, VX_TOKEN_CHILD, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A reader asked for the size, then read with exactly that size, so a longer token written in
// between gave no token at all. A token is read in one step: readers never see an empty one.
TEST(ApiTokenProcessesTest, ReadersNeverSeeAnEmptyTokenWhileOthersWriteLongerOrShorterOnes) {
    vxtest::ScopedMachineRoot root;
    ASSERT_TRUE(WriteApiToken("first.token.value"));
    constexpr int kWriters = 4;
    constexpr int kReaders = 4;
    std::vector<pid_t> writers;
    std::vector<pid_t> readers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(StartChild({"write", std::to_string(w), "300"}));
    }
    for (int r = 0; r < kReaders; ++r) readers.push_back(StartChild({"read", "600"}));
    for (const pid_t pid : writers) {
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitStatus(pid), 0) << "a writer failed";
    }
    for (const pid_t pid : readers) {
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitStatus(pid), 0) << "a reader saw an empty token";
    }
}

}  // namespace
}  // namespace korvex
