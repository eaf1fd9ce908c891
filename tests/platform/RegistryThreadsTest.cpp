// Several threads of one process using the registry at once, through keys that share one store
// and through keys with stores of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Thread.h"
#include "platform/WideText.h"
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

}  // namespace
}  // namespace platform
