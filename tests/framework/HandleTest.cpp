// Handles name one object for good: never reused, refused once the object has gone, and safe to
// look up while the object is being released and deleted on other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#include "framework/CDebugLoggerBase.h"
#include "framework/CTSPIDevice.h"
#include "framework/LiveObjectTable.h"
#include "platform/Clock.h"
#include "tapi/Tspi.h"
#include "tests/framework/FrameworkTestObjects.h"
#include "tests/framework/Watchdog.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

using vxtest::TestCall;
using vxtest::TestConnection;

// Every object of such a class is made in the same storage, so a new one always takes the
// address of the one before: the allocator a long-running host may well behave like.
template <typename Base>
class SameAddress : public Base {
public:
    using Base::Base;
    static void* operator new(std::size_t size) {
        if (size > sizeof(storage)) throw std::bad_alloc();
        return storage;
    }
    static void operator delete(void* /*memory*/) {}

private:
    alignas(std::max_align_t) static inline std::byte storage[4096];
};

class HandleTest : public ::testing::Test {
protected:
    HandleTest() { device_.Init(77, 0, 0, 2, 0, nullptr, nullptr); }

    vxtest::ScopedMachineRoot root_;
    vxtest::TestProvider provider_;
    CTSPIDevice device_;
};

TEST_F(HandleTest, AStaleHandleIsRefusedWhenItsAddressHoldsANewObject) {
    using Line = SameAddress<TestConnection>;
    auto* first = new Line(CTSPIConnection::Kind::kLine);
    first->Init(&device_, 20);
    const HDRVLINE firstHandle = ToLineHandle(first);
    const void* firstAddress = first;
    first->Release();  // closed and gone
    auto* second = new Line(CTSPIConnection::Kind::kLine);
    second->Init(&device_, 21);
    ASSERT_EQ(static_cast<const void*>(second), firstAddress);
    EXPECT_NE(ToLineHandle(second), firstHandle);
    EXPECT_EQ(TSPI_lineClose(firstHandle), LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(TSPI_lineClose(ToLineHandle(second)), LINEERR_OPERATIONUNAVAIL);
    second->Release();

    platform::ManualClock clock(0);
    platform::ScopedClockOverride useClock(clock);
    using Call = SameAddress<TestCall>;
    auto* dropped = new Call;
    dropped->Init(1);
    const HDRVCALL droppedHandle = ToCallHandle(dropped);
    const void* droppedAddress = dropped;
    dropped->Release();  // dropped: on the deleted-call list until the timer deletes it
    EXPECT_EQ(TSPI_lineCloseCall(droppedHandle), LINEERR_INVALCALLHANDLE);
    clock.AdvanceMs(5001);
    provider_.GetLibraryTimer().RunPass();
    ASSERT_EQ(provider_.GetLibraryTimer().DeletedCallCount(), 0u);
    auto* next = new Call;
    next->Init(2);
    ASSERT_EQ(static_cast<const void*>(next), droppedAddress);
    EXPECT_EQ(TSPI_lineCloseCall(droppedHandle), LINEERR_INVALCALLHANDLE);
    EXPECT_EQ(TSPI_lineCloseCall(ToCallHandle(next)), 0);  // the new call itself answers
    next->Release();
    clock.AdvanceMs(5001);
    provider_.GetLibraryTimer().RunPass();
}

// Lookups on other threads race each call's final release and its deletion by the timer. A
// lookup either gets a reference that keeps the call alive (its release then being the final
// one) or is refused; ThreadSanitizer and AddressSanitizer see any use of a freed call.
TEST_F(HandleTest, LookupsRaceTheFinalReleaseAndTheTimersDeletion) {
    vxtest::Watchdog watchdog("handle lookups against releases");
    SetTraceLevel(0);  // no trace: the level would otherwise be read from the registry each time
    platform::ManualClock clock(0);
    platform::ScopedClockOverride useClock(clock);
    TestCall::destroyed = 0;
    constexpr int kCalls = 500;
    std::atomic<LiveObjectTable::Handle> current{LiveObjectTable::kNoHandle};
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    const auto lookUp = [&] {
        while (!stop.load()) {
            const auto handle = reinterpret_cast<HDRVCALL>(static_cast<std::uintptr_t>(current.load()));
            RefPtr<CTSPICallAppearance> call = LiveObjectTable::Instance().FindCall(handle);
            if (!call) {
                std::this_thread::yield();
                continue;
            }
            if (call->GetCallID() < kCalls) found.fetch_add(1, std::memory_order_relaxed);
            if (call->Lock(0)) call->Unlock();
        }
    };
    std::vector<std::thread> lookups;
    for (int i = 0; i < 3; ++i) lookups.emplace_back(lookUp);
    for (int i = 0; i < kCalls; ++i) {
        auto* call = new TestCall;
        call->Init(static_cast<DWORD>(i));
        current.store(LiveObjectTable::Instance().HandleOf(call));
        std::this_thread::yield();
        call->Release();
        clock.AdvanceMs(5001);
        provider_.GetLibraryTimer().RunPass();
    }
    stop.store(true);
    for (std::thread& thread : lookups) thread.join();
    provider_.GetLibraryTimer().Shutdown();  // the calls a lookup released last wait there
    EXPECT_EQ(TestCall::destroyed.load(), kCalls);
    SetTraceLevel(CDebugLoggerBase::kFollowRegistry);
}

}  // namespace
