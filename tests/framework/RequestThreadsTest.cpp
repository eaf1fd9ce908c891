// Requests completed, waited for and marked from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "tests/framework/RequestQueueFixture.h"
#include "tests/support/Latch.h"

namespace {

using vxtest::RequestQueueTest;
using vxtest::TestRequest;
using RequestThreadsTest = RequestQueueTest;

// Far beyond any wait that works; a wait that reaches it fails the test instead of hanging it.
constexpr DWORD kWatchdogMs = 20000;

TEST_F(RequestThreadsTest, CloseRacingAHandlersCompletionCompletesTheRequestOnce) {
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        const DRV_REQUESTID id = 1000 + static_cast<DRV_REQUESTID>(round);
        const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, id);
        ASSERT_TRUE(Queue(request));
        const int hooksBefore = line_->completionHooks.load();

        vxtest::Latch start(2);
        std::thread handler([&] {
            start.arrive_and_wait();
            line_->CompleteRequest(request.Get(), 0);
        });
        std::thread closer([&] {
            start.arrive_and_wait();
            line_->CompleteAllRequestsOnClose();
        });
        handler.join();
        closer.join();

        const LONG result = request->GetResult();
        ASSERT_TRUE(result == 0 || result == CTSPIConnection::kQueueClosedResult) << result;
        ASSERT_EQ(CompletionsOf(id), std::vector<LONG>{result}) << "round " << round;
        ASSERT_EQ(line_->completionHooks.load() - hooksBefore, 1);
        ASSERT_EQ(request->failures.load(), result != 0 ? 1 : 0);
        ASSERT_EQ(request->RefCount(), 1) << "the queue's reference is given back once";
        ASSERT_EQ(line_->GetRequestCount(), 0u);
    }
}

TEST_F(RequestThreadsTest, TwoWaitersSeeTheOneResult) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, 2001);
    ASSERT_TRUE(Queue(request));
    std::atomic<LONG> seen[2] = {CTSPIRequest::kPending, CTSPIRequest::kPending};
    std::vector<std::thread> waiters;
    for (auto& result : seen) {
        waiters.emplace_back([&] { result = request->WaitForCompletion(kWatchdogMs); });
    }
    // Complete only once both wait, so that one completion must wake two threads.
    while (request->WaiterCount() < 2) std::this_thread::yield();
    line_->CompleteRequest(request.Get(), LINEERR_OPERATIONFAILED);
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(seen[0].load(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(seen[1].load(), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(CompletionsOf(2001), std::vector<LONG>{LINEERR_OPERATIONFAILED});
}

TEST_F(RequestThreadsTest, AWaiterOutlivesTheQueuesReference) {
    // The waiter's own reference keeps the request alive after close released the queue's and
    // the creator let go of its own.
    auto made = MakeRefPtr<TestRequest>(RequestType::kHold, line_, 2101);
    TestRequest* request = made.Get();
    ASSERT_TRUE(line_->QueueRequest(std::move(made)));  // the creator's only reference
    request->AddRef();                                  // handed to the waiter
    std::atomic<LONG> seen = CTSPIRequest::kPending;
    std::thread waiter([&] {
        seen = request->WaitForCompletion(kWatchdogMs);
        request->Release();
    });
    while (request->WaiterCount() < 1) std::this_thread::yield();
    line_->CompleteAllRequestsOnClose();
    waiter.join();
    EXPECT_EQ(seen.load(), CTSPIConnection::kQueueClosedResult);
}

TEST_F(RequestThreadsTest, AConnectionGoingAwayWakesItsRequestsWaiters) {
    auto* line = static_cast<vxtest::QueueTestLine*>(
        TDynamicCreate::CreateObjectByName(vxtest::QueueTestLine::kClassName));
    line->Init(device_.Get(), kLineId + 2);
    auto made = MakeRefPtr<TestRequest>(RequestType::kHold, line, 2151);
    TestRequest* request = made.Get();
    ASSERT_TRUE(line->QueueRequest(std::move(made)));  // the creator's only reference
    request->AddRef();                                 // handed to the waiter
    std::atomic<LONG> seen = CTSPIRequest::kPending;
    std::thread waiter([&] {
        seen = request->WaitForCompletion(kWatchdogMs);
        request->Release();
    });
    while (request->WaiterCount() < 1) std::this_thread::yield();
    line->Release();  // the queue lets go of the request; the waiter's reference keeps it
    waiter.join();
    EXPECT_EQ(seen.load(), CTSPIConnection::kQueueClosedResult);
}

TEST_F(RequestThreadsTest, OnlyOneHandlerPassMarksTheRequestInProgress) {
    const RefPtr<TestRequest> request = NewRequest(RequestType::kHold, 2201);
    ASSERT_TRUE(Queue(request));
    constexpr int kThreads = 8;
    std::atomic<int> marked{0};
    vxtest::Latch start(kThreads);
    std::vector<std::thread> passes;
    for (int i = 0; i < kThreads; ++i) {
        passes.emplace_back([&] {
            start.arrive_and_wait();
            // A pass that loses the 50 ms lock wait tries again, as a handler's next pass would.
            for (int attempt = 0; attempt < 100 && request->GetState() == REQSTATE_STARTED;
                 ++attempt) {
                if (request->MarkInProgress()) marked.fetch_add(1);
            }
        });
    }
    for (std::thread& pass : passes) pass.join();
    EXPECT_EQ(marked.load(), 1);
    line_->CompleteAllRequestsOnClose();
}

TEST_F(RequestThreadsTest, PlacementIsDecidedAndAppliedInOneStep) {
    // While asked about a drop, the device lets another thread queue a request, and gives it a
    // bounded time to do so.
    class YieldingDevice : public CTSPIDevice {
    public:
        bool CanAddRequest(CTSPIConnection* /*connection*/, CTSPIRequest* request,
                           DWORD* /*position*/) override {
            if (request->GetRequestType() == RequestType::kDropCall && onDrop) onDrop();
            return true;
        }
        std::function<void()> onDrop;
    };
    YieldingDevice device;
    device.Init(kProviderId + 1, 0, 0, 1, 0, nullptr, tapi::CallbackRouter::CompletionCallback());
    auto* line = static_cast<vxtest::QueueTestLine*>(
        TDynamicCreate::CreateObjectByName(vxtest::QueueTestLine::kClassName));
    line->Init(&device, kLineId + 1);
    const auto hold = RefPtr<TestRequest>::Adopt(new TestRequest(RequestType::kHold, line, 3001));
    const auto drop =
        RefPtr<TestRequest>::Adopt(new TestRequest(RequestType::kDropCall, line, 3002));
    std::thread other;
    std::atomic<bool> queued{false};
    device.onDrop = [&] {
        other = std::thread([&] {
            EXPECT_TRUE(line->QueueRequest(RefPtr<CTSPIRequest>::Share(hold.Get())));
            queued = true;
        });
        for (int i = 0; i < 200 && !queued; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_TRUE(line->QueueRequest(RefPtr<CTSPIRequest>::Share(drop.Get())));
    other.join();

    // The drop was placed for the queue it joined (empty: the front, started); the request
    // queued meanwhile waits behind it.
    EXPECT_EQ(line->GetCurrentRequest().Get(), drop.Get());
    EXPECT_EQ(drop->GetState(), REQSTATE_STARTED);
    EXPECT_EQ(hold->GetState(), REQSTATE_NOTSTARTED);
    line->CompleteAllRequestsOnClose();
    line->Release();
}

TEST(CompletionIdThreads, IdsFromManyThreadsAreDistinctAndNonZero) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<DWORD>> ids(kThreads);
    std::vector<std::thread> threads;
    for (auto& mine : ids) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < kPerThread; ++i) mine.push_back(CTSPIRequest::NextCompletionId());
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<DWORD> all;
    for (const auto& mine : ids) all.insert(mine.begin(), mine.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(all.count(0), 0u);
}

}  // namespace
