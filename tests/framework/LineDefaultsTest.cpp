// What each exported TSPI function adds to a line's default LINEDEVCAPS and LINEDEVSTATUS, on
// top of what the line had before.
#include <gtest/gtest.h>

#include "framework/TspiFunctionTable.h"
#include "tapi/TapiLineConstants.h"
#include "tests/framework/DeviceFixture.h"

namespace vxtest {
namespace {

class LineDefaultsTest : public DeviceTest {};

TEST_F(LineDefaultsTest, EachExportedFunctionAddsItsDefaultsToWhatTheLineHas) {
    // Emptying the mask before Start means the line is first set up as if no TSPI function were
    // exported, so the block below pins down the baseline that the cases add to.
    provider_.SetExportedFunctionMask({});
    Start(1, 0);
    CTSPILineConnection* line = Line(0);
    {
        const LINEDEVCAPS caps = line->GetLineDevCaps();
        EXPECT_EQ(caps.dwLineFeatures, 0u);
        // Even with nothing exported, the line's caps carry LINEDEVCAPFLAGS_CALLHUB, so later
        // cases compare flags by OR-ing onto it rather than expecting a bare value.
        EXPECT_EQ(caps.dwDevCapFlags, LINEDEVCAPFLAGS_CALLHUB);
        EXPECT_EQ(caps.dwGatherDigitsMinTimeout, 0u);
        EXPECT_EQ(caps.dwGatherDigitsMaxTimeout, 0u);
        EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, 0u);
    }
    struct Case {
        std::size_t function;
        DWORD capsFeatures;
        DWORD statusFeatures;
        DWORD devCapFlags;
    };
    const Case cases[] = {
        {tspi_function::kLineMakeCall, LINEFEATURE_MAKECALL, 0, 0},
        {tspi_function::kLineSetMediaControl, LINEFEATURE_SETMEDIACONTROL,
         LINEFEATURE_SETMEDIACONTROL, LINEDEVCAPFLAGS_MEDIACONTROL},
        {tspi_function::kLineDevSpecific, LINEFEATURE_DEVSPECIFIC, LINEFEATURE_DEVSPECIFIC, 0},
        {tspi_function::kLineDevSpecificFeature, LINEFEATURE_DEVSPECIFICFEAT,
         LINEFEATURE_DEVSPECIFICFEAT, 0},
        {tspi_function::kLineForward, LINEFEATURE_FORWARD, LINEFEATURE_FORWARD, 0},
        {tspi_function::kLineSetLineDevStatus, LINEFEATURE_SETDEVSTATUS, LINEFEATURE_SETDEVSTATUS,
         0},
        {tspi_function::kLineSetTerminal, LINEFEATURE_SETTERMINAL, 0, 0},
        {tspi_function::kLineGetCallHubTracking, 0, 0, LINEDEVCAPFLAGS_CALLHUBTRACKING},
        {tspi_function::kLineGatherDigits, 0, 0, 0},
        {tspi_function::kLineHold, 0, 0, 0},  // gives nothing
    };
    // The cases run in order on one line, and nothing resets the caps between them. Each
    // expectation is therefore "before | added": after the kLineMakeCall case, dwLineFeatures
    // holds MAKECALL, and the SetMediaControl case expects MAKECALL | SETMEDIACONTROL. This shows
    // that InitDefaultCaps only adds bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(TspiFunctionTable[c.function]);
        const LINEDEVCAPS before = line->GetLineDevCaps();
        // The status features are tracked apart from the caps because some functions add to one
        // only: kLineMakeCall and kLineSetTerminal add to the caps but not to LINEDEVSTATUS.
        const DWORD statusBefore = line->GetLineDevStatus().dwLineFeatures;
        std::bitset<kTspiFunctionCount> mask;
        mask.set(c.function);
        // The mask names exactly one function, so any change seen after InitDefaultCaps belongs to
        // that function alone.
        provider_.SetExportedFunctionMask(mask);
        line->InitDefaultCaps();
        const LINEDEVCAPS after = line->GetLineDevCaps();
        EXPECT_EQ(after.dwLineFeatures, before.dwLineFeatures | c.capsFeatures);
        EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, statusBefore | c.statusFeatures);
        EXPECT_EQ(after.dwDevCapFlags, before.dwDevCapFlags | c.devCapFlags);
        // Only kLineGatherDigits sets the gather timeouts, to 500 and 0xFFFFFFFF. Every other case
        // must leave them as they were, which stays 0 until the gather case runs.
        const bool gathers = c.function == tspi_function::kLineGatherDigits;
        EXPECT_EQ(after.dwGatherDigitsMinTimeout, gathers ? 500u : before.dwGatherDigitsMinTimeout);
        EXPECT_EQ(after.dwGatherDigitsMaxTimeout,
                  gathers ? 0xFFFFFFFFu : before.dwGatherDigitsMaxTimeout);
    }
}

}  // namespace
}  // namespace vxtest
