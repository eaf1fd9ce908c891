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
                // Even threads use a subkey of the shared key (one connection, one mutex); odd
                // threads open the store themselves (a connection of their own).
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

}  // namespace
}  // namespace platform
