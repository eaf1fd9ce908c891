// A line's open state and its LINE_LINEDEVSTATE events, with the TAPI host's callbacks
// recording what the line sends.
#include <gtest/gtest.h>

#include "framework/CServiceProvider.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"
#include "tests/framework/DeviceFixture.h"

namespace vxtest {
namespace {

// This is TAPI's own handle for the line, chosen by the test. Each recorded event must carry it
// back.
const HTAPILINE kTapiLine = reinterpret_cast<HTAPILINE>(0x7A11);

class LineEventsTest : public DeviceTest {
protected:
    // Every test starts with the line already open through the router's callback, so whatever the
    // line sends lands in recorder_.
    void SetUp() override {
        Start(1, 0);
        ASSERT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &handle_, TAPI_CURRENT_VERSION,
                                tapi::CallbackRouter::LineEventCallback()),
                  0);
    }
    // This keeps only the line's LINE_LINEDEVSTATE messages from the recording, in the order they
    // were sent. It drops events of other kinds and messages.
    std::vector<tapi::HostEvent> StateEvents() const {
        std::vector<tapi::HostEvent> found;
        for (const tapi::HostEvent& event : recorder_.Events()) {
            if (event.kind == tapi::CallbackKind::LineEvent &&
                event.message == LINE_LINEDEVSTATE) {
                found.push_back(event);
            }
        }
        return found;
    }
    HDRVLINE handle_ = nullptr;
};

TEST_F(LineEventsTest, AStatusFlagChangeSendsOneEventWithTheStatesOfItsEdges) {
    struct Case {
        DWORD before;
        DWORD after;
        DWORD mask;    // asked through lineSetStatusMessages
        DWORD states;  // 0: nothing sent
    };
    // With the standard flag values (CONNECTED 1, MSGWAIT 2, INSERVICE 4, LOCKED 8), 1 -> 4 drops
    // CONNECTED and raises INSERVICE, so one event carries DISCONNECTED | INSERVICE. 5 -> 5 has no
    // edge and sends nothing. LOCKED reports LINEDEVSTATE_LOCK on both edges.
    const Case cases[] = {
        {0, 5, 0xFFFFFFFF, LINEDEVSTATE_CONNECTED | LINEDEVSTATE_INSERVICE},
        {5, 0, 0xFFFFFFFF, LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_OUTOFSERVICE},
        {1, 4, 0xFFFFFFFF, LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_INSERVICE},
        {0, 2, 0xFFFFFFFF, LINEDEVSTATE_MSGWAITON},
        {2, 0, 0xFFFFFFFF, LINEDEVSTATE_MSGWAITOFF},
        {0, 8, 0xFFFFFFFF, LINEDEVSTATE_LOCK},
        {8, 0, 0xFFFFFFFF, LINEDEVSTATE_LOCK},
        {5, 5, 0xFFFFFFFF, 0},
        // One admitted bit lets the whole change through; none keeps it back.
        {0, 5, LINEDEVSTATE_CONNECTED, LINEDEVSTATE_CONNECTED | LINEDEVSTATE_INSERVICE},
        {0, 5, LINEDEVSTATE_MSGWAITON, 0},
        {0, 5, 0, 0},
    };
    CTSPILineConnection* line = Line(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " -> " << c.after
                                        << " mask " << c.mask);
        // The mask is cleared before the starting flags are set, so that setting them is not
        // itself reported. The case's mask is applied only afterwards, and the recording is
        // cleared so that only the change to c.after is counted.
        ASSERT_EQ(TSPI_lineSetStatusMessages(handle_, 0, 0), 0);
        line->SetDeviceStatusFlags(c.before);
        ASSERT_EQ(TSPI_lineSetStatusMessages(handle_, c.mask, 0), 0);
        // The line keeps only the mask bits that its caps' dwLineStates lists, so 0xFFFFFFFF is
        // narrowed to what the line can report.
        EXPECT_EQ(line->GetLineStatusMessages(), c.mask & line->GetLineDevCaps().dwLineStates);
        recorder_.Clear();
        line->SetDeviceStatusFlags(c.after);
        // The new flags are stored whether or not an event goes out.
        EXPECT_EQ(line->GetDevStatusFlags(), c.after);
        const std::vector<tapi::HostEvent> events = StateEvents();
        if (c.states == 0) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        // However many bits change, a single event must carry all the states of the change.
        ASSERT_EQ(events.size(), 1u);
        // The event names TAPI's line handle and no call; the states travel in param1, and the
        // other parameters are zero.
        EXPECT_EQ(events[0].line, kTapiLine);
        EXPECT_EQ(events[0].call, nullptr);
        EXPECT_EQ(events[0].param1, c.states);
        EXPECT_EQ(events[0].param2, 0u);
        EXPECT_EQ(events[0].param3, 0u);
    }
}

// Closing must return the line to its unopened state: the message mask becomes 0 and the
// negotiated version becomes the provider's own.
TEST_F(LineEventsTest, AClosedLineForgetsItsCallbackMaskAndVersion) {
    CTSPILineConnection* line = Line(0);
    ASSERT_EQ(TSPI_lineSetStatusMessages(handle_, 0xFFFFFFFF, 0), 0);
    EXPECT_EQ(line->GetNegotiatedVersion(), TAPI_CURRENT_VERSION);
    ASSERT_EQ(TSPI_lineClose(handle_), 0);
    EXPECT_FALSE(line->IsOpen());
    EXPECT_EQ(line->GetLineStatusMessages(), 0u);
    EXPECT_EQ(line->GetNegotiatedVersion(), CServiceProvider::kProviderVersion);
    recorder_.Clear();
    line->SetDeviceStatusFlags(0);
    // With the line closed, even a REINIT, which ignores the mask, sends nothing. A second close
    // of the same handle fails with LINEERR_OPERATIONFAILED instead of succeeding again.
    line->OnLineStatusChange(LINEDEVSTATE_REINIT, 0, 0);
    EXPECT_TRUE(StateEvents().empty());
    EXPECT_EQ(TSPI_lineClose(handle_), LINEERR_OPERATIONFAILED);
}

TEST_F(LineEventsTest, CloseCompletesTheQueuedRequestsAndTheLineOpensAgain) {
    DeviceTestLine* line = Line(0);
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTHold>(line, nullptr, 51)));  // started, waiting
    ASSERT_TRUE(line->QueueRequest(MakeRefPtr<RTHold>(line, nullptr, 52)));  // waiting behind it
    // The handle is preset to a non-null value so that the refused open can be seen writing
    // nullptr into it.
    HDRVLINE again = reinterpret_cast<HDRVLINE>(0x1);
    EXPECT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &again, TAPI_CURRENT_VERSION,
                            tapi::CallbackRouter::LineEventCallback()),
              LINEERR_ALLOCATED);
    EXPECT_EQ(again, nullptr);
    // Closing completes both the started request and the one waiting behind it, each with the same
    // result (-17), and leaves the queue empty.
    ASSERT_EQ(TSPI_lineClose(handle_), 0);
    EXPECT_EQ(recorder_.CompletionResults(51), std::vector<LONG>{-17});
    EXPECT_EQ(recorder_.CompletionResults(52), std::vector<LONG>{-17});
    EXPECT_EQ(line->GetRequestCount(), 0u);
    // After the close, the same device opens again and hands back the same driver handle as the
    // first open.
    ASSERT_EQ(TSPI_lineOpen(kLineBase, kTapiLine, &again, TAPI_CURRENT_VERSION,
                            tapi::CallbackRouter::LineEventCallback()),
              0);
    EXPECT_EQ(again, handle_);
}

// The mask is 0, yet REINIT still goes out. Of the two calls, exactly one event is recorded, and
// its states are REINIT alone.
TEST_F(LineEventsTest, ReinitPassesWhateverTheMask) {
    ASSERT_EQ(TSPI_lineSetStatusMessages(handle_, 0, 0), 0);
    recorder_.Clear();
    Line(0)->OnLineStatusChange(LINEDEVSTATE_REINIT, 0, 0);
    Line(0)->OnLineStatusChange(LINEDEVSTATE_REINIT | LINEDEVSTATE_OTHER, 0, 0);
    const std::vector<tapi::HostEvent> events = StateEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param1, LINEDEVSTATE_REINIT);
}

}  // namespace
}  // namespace vxtest
