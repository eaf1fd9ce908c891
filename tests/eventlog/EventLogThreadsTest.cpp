// One event log used by several threads at once loses no entry.

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "client/EventLog.h"
#include "platform/EventLogStore.h"
#include "tests/support/ScopedMachineRoot.h"

namespace korvex {
namespace {

// Six threads share one EventLog with no locking of their own, and each writes 30 distinct texts.
// The entry count shows that none was lost; a set of first strings as large as the entry list
// shows that none was duplicated.
TEST(EventLogThreadsTest, EntriesFromManyThreadsAreAllWritten) {
    vxtest::ScopedMachineRoot root;
    EventLog log;
    constexpr int kThreads = 6;
    constexpr int kEntriesEach = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable moves on; log is captured by reference
        // so that all threads use the one object.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEntriesEach; ++i) log.Info(u"thread %d entry %d", t, i);
        });
    }
    for (auto& thread : threads) thread.join();

    platform::EventLogReader reader;
    ASSERT_EQ(platform::EventLogReader::Open(reader), ERROR_SUCCESS);
    std::vector<platform::EventLogEntry> entries;
    ASSERT_EQ(reader.Read(entries), ERROR_SUCCESS);
    std::set<std::u16string> texts;
    for (const auto& entry : entries) texts.insert(entry.strings.at(0));
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEntriesEach));
    EXPECT_EQ(texts.size(), entries.size());
}

}  // namespace
}  // namespace korvex
