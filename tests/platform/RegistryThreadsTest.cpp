// Several threads of one process using the registry at once, through keys that share one store
// and through keys with stores of their own, while they write or another process does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Thread.h"
#include "platform/WideText.h"
#include "tests/platform/RegistryChildProcess.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

TEST(RegistryThreadsTest, ConcurrentWritersThroughSharedAndSeparateStoresLoseNothing) {
    vxtest::ScopedMachineRoot root;
    RegistryKey shared_parent;
    ASSERT_EQ(RegistryKey::Create(u"Software\\Threads", shared_parent), ERROR_SUCCESS);

    constexpr int kThreads = 4;
    constexpr int kValues = 50;
    {
        std::vector<Thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&shared_parent, t] {
                // Even threads use a subkey of the shared key; odd threads open the key from the
                // machine root themselves.
                RegistryKey key;
                const LONG opened = t % 2 == 0
                                        ? shared_parent.CreateKey(u"Common", key)
                                        : RegistryKey::Create(u"Software\\Threads\\Common", key);
                ASSERT_EQ(opened, ERROR_SUCCESS);
                for (int i = 0; i < kValues; ++i) {
                    const auto name = Utf8ToUtf16(std::to_string(t) + "-" + std::to_string(i));
                    ASSERT_EQ(key.SetDword(name, static_cast<DWORD>(i)), ERROR_SUCCESS);
                    DWORD read = 0;
                    ASSERT_EQ(key.GetDword(name, read), ERROR_SUCCESS);
                    ASSERT_EQ(read, static_cast<DWORD>(i));
                }
            });
        }
    }
    RegistryKey common;
    ASSERT_EQ(shared_parent.OpenKey(u"Common", common), ERROR_SUCCESS);
    DWORD subkeys = 0;
    DWORD values = 0;
    ASSERT_EQ(common.QueryInfo(&subkeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>(kThreads * kValues));
    ASSERT_EQ(shared_parent.QueryInfo(&subkeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 1u);
}

// Every thread opens its keys from the machine root again and again (each open checks the
// process's open store) while the others write and read through the same store.
TEST(RegistryThreadsTest, ThreadsOpeningKeysAnewWhileOthersWriteSeeEveryValue) {
    vxtest::ScopedMachineRoot root;
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    {
        std::vector<Thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                const std::u16string mine = Utf8ToUtf16("T" + std::to_string(t));
                for (int i = 0; i < kRounds; ++i) {
                    RegistryKey key;
                    ASSERT_EQ(RegistryKey::Create(u"Software\\Anew", key), ERROR_SUCCESS);
                    ASSERT_EQ(key.SetDword(mine, static_cast<DWORD>(i)), ERROR_SUCCESS);
                    RegistryKey reader;
                    ASSERT_EQ(RegistryKey::Open(u"Software\\Anew", reader), ERROR_SUCCESS);
                    DWORD read = 0;
                    ASSERT_EQ(reader.GetDword(mine, read), ERROR_SUCCESS);
                    ASSERT_EQ(read, static_cast<DWORD>(i));
                }
            });
        }
    }
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Open(u"Software\\Anew", key), ERROR_SUCCESS);
    for (int t = 0; t < kThreads; ++t) {
        DWORD read = 0;
        EXPECT_EQ(key.GetDword(Utf8ToUtf16("T" + std::to_string(t)), read), ERROR_SUCCESS);
        EXPECT_EQ(read, static_cast<DWORD>(kRounds - 1));
    }
}

// Threads read one value over and over, half through one shared key and half through keys
// opened anew, while another process counts it up: each thread sees it only grow, and a read
// begun after the writer has ended gives the last value.
TEST(RegistryThreadsTest, ReadersFollowAnotherProcessCountingAValueUp) {
    vxtest::ScopedMachineRoot root;
    RegistryKey shared;
    ASSERT_EQ(RegistryKey::Create(u"Software\\Counted", shared), ERROR_SUCCESS);
    ASSERT_EQ(shared.SetDword(u"Number", 0), ERROR_SUCCESS);

    constexpr int kThreads = 6;
    constexpr DWORD kLast = 150;
    std::atomic<bool> writer_done{false};
    {
        std::vector<Thread> readers;
        for (int t = 0; t < kThreads; ++t) {
            readers.emplace_back([&shared, &writer_done, t] {
                DWORD seen = 0;
                for (;;) {
                    const bool done = writer_done.load();
                    DWORD number = 0;
                    if (t % 2 == 0) {
                        ASSERT_EQ(shared.GetDword(u"Number", number), ERROR_SUCCESS);
                    } else {
                        RegistryKey key;
                        ASSERT_EQ(RegistryKey::Open(u"Software\\Counted", key), ERROR_SUCCESS);
                        ASSERT_EQ(key.GetDword(u"Number", number), ERROR_SUCCESS);
                    }
                    ASSERT_GE(number, seen);
                    seen = number;
                    if (number == kLast) return;
                    ASSERT_FALSE(done) << "the writer has ended, yet " << number << " was read";
                }
            });
        }
        test::RegistryChild writer(
            {"count-up", "Software\\Counted", "Number", std::to_string(kLast)});
        EXPECT_EQ(writer.ExitStatus(), 0);
        writer_done = true;
    }
}

}  // namespace
}  // namespace platform
