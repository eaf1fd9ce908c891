// The WebSocket transport's notices over WinHTTP (platform/net/win32/NoticeRelay.h): a notice
// runs at once outside the owner's calls, one at a time, and one that WinHTTP completes inside
// the owner's own send or receive never runs, or waits, on the owner's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/win32/NoticeRelay.h"

namespace vxtest {
namespace {

using platform::net::NoticeRelay;
using namespace std::chrono_literals;

// Bounds the waits for what must happen; the passing path never reaches them.
constexpr auto kLimit = 20s;

bool WaitForIdle(const NoticeRelay& relay) {
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (!relay.Idle()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(NoticeRelayTest, OutsideACallTheNoticeRunsAtOnceOnTheCallingThread) {
    const auto relay = std::make_shared<NoticeRelay>();
    std::thread::id ranOn;
    EXPECT_TRUE(relay->Deliver([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(relay->Idle());
}

// The owner sends under its lock while a read notice, running on another thread, waits for that
// lock; WinHTTP completes the send inside the call. The owner's call must return.
TEST(NoticeRelayTest, ACompletionInsideTheOwnersCallNeitherRunsThereNorWaitsForANotice) {
    const auto relay = std::make_shared<NoticeRelay>();
    std::mutex ownerLock;
    std::unique_lock owner(ownerLock);

    std::promise<void> readNoticeStarted;
    std::thread readNotice([&] {
        relay->Deliver([&] {
            readNoticeStarted.set_value();
            const std::lock_guard wantsTheOwnersLock(ownerLock);
        });
    });
    ASSERT_EQ(readNoticeStarted.get_future().wait_for(kLimit), std::future_status::ready);

    std::promise<std::thread::id> writeNoticeRanOn;
    std::thread::id sender;
    auto send = std::async(std::launch::async, [&] {
        sender = std::this_thread::get_id();
        const NoticeRelay::CallScope inside(*relay);
        return relay->Deliver([&] { writeNoticeRanOn.set_value(std::this_thread::get_id()); });
    });
    const bool returned = send.wait_for(kLimit) == std::future_status::ready;
    owner.unlock();  // lets the read notice end either way, so the test ends
    readNotice.join();
    ASSERT_TRUE(returned) << "the owner's call waited for a running notice";
    EXPECT_TRUE(send.get());

    auto ranOn = writeNoticeRanOn.get_future();
    ASSERT_EQ(ranOn.wait_for(kLimit), std::future_status::ready);
    EXPECT_NE(ranOn.get(), sender);
    EXPECT_TRUE(WaitForIdle(*relay));
}

TEST(NoticeRelayTest, NoticesHandedToWorkersStillRunOneAtATimeAndKeepTheRelayAlive) {
    std::weak_ptr<NoticeRelay> watched;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> ran{0};
    {
        const auto relay = std::make_shared<NoticeRelay>();
        watched = relay;
        const NoticeRelay::CallScope inside(*relay);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(relay->Deliver([&] {
                if (running.fetch_add(1) != 0) overlapped = true;
                std::this_thread::sleep_for(1ms);
                running.fetch_sub(1);
                ran.fetch_add(1);
            }));
        }
    }
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (!watched.expired() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(ran.load(), 16);
    EXPECT_FALSE(overlapped.load());
}

}  // namespace
}  // namespace vxtest
