// Two TAPI threads gathering LINEDEVCAPS and LINEADDRESSSTATUS while a third changes the line's
// status flags and moves a call through states: each answer is a whole copy.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/framework/AddressFixture.h"
#include "tests/framework/GatherRace.h"
#include "tests/framework/Watchdog.h"

namespace vxtest {
namespace {

class AddressThreadsTest : public AddressTest {};

// Holds the next recalculation that reaches it, between computing its features and applying
// them, until released: the window in which another thread may change the inputs.
class RecalcGate {
public:
    enum class Hook { kLineFeatures, kAddressFeatures };

    void Arm(Hook hook) {
        const std::lock_guard lock(mutex_);
        armed_ = hook;
        isArmed_ = true;
    }
    void Pass(Hook hook) {
        std::unique_lock lock(mutex_);
        if (!isArmed_ || armed_ != hook) return;
        isArmed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Hook armed_ = Hook::kLineFeatures;
    bool isArmed_ = false;
    bool held_ = false;
    bool released_ = false;
};

class GatedLine : public AddressTestLine {
public:
    static constexpr const char* kClassName = "GatedLine";
    static inline std::atomic<RecalcGate*> gate{nullptr};  // the running case's

    DWORD OnNewLineFeatures(DWORD features) override {
        if (RecalcGate* g = gate.load()) g->Pass(RecalcGate::Hook::kLineFeatures);
        return AddressTestLine::OnNewLineFeatures(features);
    }
    DWORD OnNewAddressFeatures(CTSPIAddressInfo* address, DWORD features) override {
        if (RecalcGate* g = gate.load()) g->Pass(RecalcGate::Hook::kAddressFeatures);
        return AddressTestLine::OnNewAddressFeatures(address, features);
    }
};

const TDynamicCreate::TFactory<GatedLine> gatedLineFactory(GatedLine::kClassName);

class FeatureRecalcRaceTest : public AddressTest {
protected:
    FeatureRecalcRaceTest() { provider_.SetLineClassName(GatedLine::kClassName); }
    ~FeatureRecalcRaceTest() override { GatedLine::gate.store(nullptr); }
};

// A recalculation that read the line out of service is held before it applies its result while
// the line goes into service (and recalculates) on another thread: the stale result must not
// replace the newer one, or a line in service could never make a call.
TEST_F(FeatureRecalcRaceTest, AStaleRecalculationNeverReplacesANewerOne) {
    constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    struct Case {
        const char* name;
        RecalcGate::Hook hook;
        bool recalcAddress;
    };
    const Case cases[] = {
        {"line features", RecalcGate::Hook::kLineFeatures, false},
        {"address features", RecalcGate::Hook::kAddressFeatures, true},
    };
    StartWithModuleExports();
    const HDRVLINE handle = Open();
    CTSPILineConnection* line = TheLine();
    CTSPIAddressInfo* address = Address();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(std::string("stale recalculation: ") + c.name);
        line->SetDeviceStatusFlags(0);
        ASSERT_EQ(line->GetLineDevStatus().dwLineFeatures, 0u);
        RecalcGate gate;
        gate.Arm(c.hook);
        GatedLine::gate.store(&gate);
        std::thread stale([&] {
            if (c.recalcAddress) {
                address->RecalcAddressFeatures();
            } else {
                line->RecalcLineFeatures(false);
            }
        });
        gate.WaitUntilHeld();
        line->SetDeviceStatusFlags(kInService);
        gate.Release();
        stale.join();
        GatedLine::gate.store(nullptr);
        EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures,
                  LINEADDRFEATURE_MAKECALL | LINEADDRFEATURE_PICKUP);
        EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
    }
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

TEST_F(AddressThreadsTest, GatheringThreadsSeeWholeCountsAndFlags) {
    constexpr int kRounds = 300;
    constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    StartWithModuleExports();
    const HDRVLINE handle = Open();
    CTSPILineConnection* line = TheLine();
    CTSPIAddressInfo* address = Address();
    CTSPICallAppearance* call = address->CreateCallAppearance(reinterpret_cast<HTAPICALL>(1), 0,
                                                              LINECALLORIGIN_OUTBOUND, 1);
    std::atomic<int> failed{0};
    std::atomic<int> torn{0};
    const DWORD states[] = {LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, LINECALLSTATE_IDLE};
    RaceTwoGatherers(
        kRounds,
        [&] {
            if (GatherDevCaps(kLineBase) != 0) ++failed;
            LINEADDRESSSTATUS status{};
            status.dwTotalSize = sizeof(status);
            if (TSPI_lineGetAddressStatus(handle, 0, &status) != 0) ++failed;
            // One call: it is active, on hold, or neither, never both; never counted twice.
            if (status.dwNumActiveCalls + status.dwNumOnHoldCalls > 1) ++torn;
            if (status.dwNumInUse > 1) ++torn;
        },
        [&](int i) {
            line->SetDeviceStatusFlags(i % 2 == 0 ? 0 : kInService);
            call->SetCallState(states[i % 3]);
        });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // The last change (in service, the call idle) decided the features, whatever the gathers
    // held meanwhile.
    ASSERT_EQ(call->GetCallState(), LINECALLSTATE_IDLE);
    ASSERT_EQ(line->GetDevStatusFlags(), kInService);
    EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures,
              LINEADDRFEATURE_MAKECALL | LINEADDRFEATURE_PICKUP);
    EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

}  // namespace
}  // namespace vxtest
