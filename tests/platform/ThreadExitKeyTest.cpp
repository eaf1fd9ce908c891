#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Thread.h"
#include "platform/ThreadExitKey.h"
#include "tests/support/Latch.h"

namespace platform {
namespace {

// What the callback was handed, and on which thread. The callback is a plain function, so
// what it records is shared by the tests of this file (each clears it first).
struct Handed {
    void* value;
    DWORD thread;
};
std::mutex handedMutex;
std::vector<Handed> handed;

void Record(void* value) {
    const std::lock_guard lock(handedMutex);
    handed.push_back({value, CurrentThreadId()});
}

std::vector<Handed> TakeHanded() {
    const std::lock_guard lock(handedMutex);
    return std::exchange(handed, {});
}

// Runs `body` on a new thread and returns that thread's id once it has ended.
template <typename Body>
DWORD RunToEnd(Body body) {
    DWORD id = 0;
    std::thread([&] {
        id = CurrentThreadId();
        body();
    }).join();
    return id;
}

TEST(ThreadExitKeyTest, AThreadsLastValueIsHandedOverOnThatThreadWhenItEnds) {
    TakeHanded();
    ThreadExitKey key(&Record);
    ASSERT_TRUE(key.IsCreated());
    int first = 0;
    int last = 0;
    const DWORD setter = RunToEnd([&] {
        key.Set(&first);
        key.Set(&last);
    });
    RunToEnd([&] {
        key.Set(&first);
        key.Set(nullptr);
    });
    RunToEnd([] {});  // never set
    const std::vector<Handed> calls = TakeHanded();
    ASSERT_EQ(calls.size(), 1u) << "only the thread that still held a value";
    EXPECT_EQ(calls[0].value, &last);
    EXPECT_EQ(calls[0].thread, setter);
}

// A library destroys its key as it unloads: a thread that ends afterwards must not call code
// that may be gone.
TEST(ThreadExitKeyTest, NoThreadEndingAfterTheKeyIsDestroyedCallsBack) {
    TakeHanded();
    std::optional<ThreadExitKey> key(std::in_place, &Record);
    int value = 0;
    vxtest::Latch set(1);
    vxtest::Latch destroyed(1);
    std::thread thread([&] {
        key->Set(&value);
        set.count_down();
        destroyed.wait();
    });
    set.wait();
    key.reset();
    const std::size_t byTheDestructor = TakeHanded().size();  // Windows may hand it over here
    EXPECT_LE(byTheDestructor, 1u);
    destroyed.count_down();
    thread.join();
    EXPECT_TRUE(TakeHanded().empty());
}

}  // namespace
}  // namespace platform
