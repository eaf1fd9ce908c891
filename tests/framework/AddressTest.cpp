// An address's defaults, calls, counters, features, events and request entry points.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/ExportSupport.h"
#include "framework/TspiFunctionTable.h"
#include "tapi/TapiMessages.h"
#include "tapi/TapiResults.h"
#include "tests/framework/AddressFixture.h"
#include "tests/framework/LineGetIdValue.h"

namespace vxtest {
namespace {

// Finds a TSPI function's position in TspiFunctionTable, which is the bit the export mask uses for
// it. An unknown name fails the test and yields 0, so the caller still runs to the end.
std::size_t FunctionIndex(std::string_view name) {
    for (std::size_t i = 0; i < TspiFunctionTable.size(); ++i) {
        if (TspiFunctionTable[i] == name) return i;
    }
    ADD_FAILURE() << "no TSPI function " << name;
    return 0;
}

// The values the address defaults come to with this module's exports (lineAnswer, lineHold,
// lineMakeCall, lineMonitorMedia, linePickup, lineSetCallData, lineSetCallParams, lineUnhold)
// and both directions allowed, before the provider's line narrows them.
TEST_F(AddressTest, DefaultsUnderTheModuleExportsAreTheDocumentedNumbers) {
    StartWithModuleExports();
    // Copies held by the address itself, read directly rather than through TSPI, so no buffer
    // sizes or versions are involved.
    const LINEADDRESSCAPS caps = Address()->GetAddressCaps();
    const LINEADDRESSSTATUS status = Address()->GetAddressStatus();
    struct Case {
        const char* field;
        DWORD value;
        DWORD expected;
    };
    const Case cases[] = {
        {"dwAddressSharing", caps.dwAddressSharing, 1},
        {"dwAddressStates", caps.dwAddressStates, 0x17D},
        {"dwCallInfoStates", caps.dwCallInfoStates, 0x4C2FC7FD},
        {"dwCallerIDFlags", caps.dwCallerIDFlags, 0x7F},
        {"dwCalledIDFlags", caps.dwCalledIDFlags, 0x7F},
        {"dwConnectedIDFlags", caps.dwConnectedIDFlags, 0x7F},
        {"dwRedirectionIDFlags", caps.dwRedirectionIDFlags, 0x7F},
        {"dwRedirectingIDFlags", caps.dwRedirectingIDFlags, 0x7F},
        {"dwCallStates", caps.dwCallStates, 0xC7FF},
        {"dwDialToneModes", caps.dwDialToneModes, 0x3F},
        {"dwBusyModes", caps.dwBusyModes, 0xF},
        {"dwSpecialInfo", caps.dwSpecialInfo, 0x18},
        {"dwDisconnectModes", caps.dwDisconnectModes, 0xFFFEF},
        {"dwMaxNumActiveCalls", caps.dwMaxNumActiveCalls, 1},
        {"dwMaxNumOnHoldCalls", caps.dwMaxNumOnHoldCalls, 0},
        {"dwAddrCapFlags", caps.dwAddrCapFlags, 0x860},
        {"dwCallFeatures", caps.dwCallFeatures, 0x88202884},
        {"dwRemoveFromConfCaps", caps.dwRemoveFromConfCaps, 1},
        {"dwRemoveFromConfState", caps.dwRemoveFromConfState, 0},
        {"dwConnectedModes", caps.dwConnectedModes, 0x1F},
        {"dwOfferingModes", caps.dwOfferingModes, 3},
        {"dwAvailableMediaModes", caps.dwAvailableMediaModes, 6},
        {"dwMaxForwardEntries", caps.dwMaxForwardEntries, 0},
        {"dwForwardModes", caps.dwForwardModes, 0},
        {"caps dwAddressFeatures", caps.dwAddressFeatures, 0x6},
        {"status dwAddressFeatures", status.dwAddressFeatures, 0x6},
        {"status dwTotalSize", status.dwTotalSize, 64},
        {"status dwNumInUse", status.dwNumInUse, 0},
        {"dwLineDeviceID", caps.dwLineDeviceID, kLineBase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each field is checked under its own trace, and a mismatch prints the value in hex.
        EXPECT_EQ(c.value, c.expected) << std::hex << c.value;
    }
    // The line widened by the address, and named it.
    const LINEDEVCAPS lineCaps = TheLine()->GetLineDevCaps();
    EXPECT_EQ(lineCaps.dwNumAddresses, 1u);
    EXPECT_EQ(lineCaps.dwMediaModes, 6u);
    EXPECT_EQ(lineCaps.dwAddressTypes, 1u);
    EXPECT_EQ(TheLine()->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
    EXPECT_EQ(Address()->GetName(), u"Reception");
    EXPECT_EQ(Address()->GetDialableNumber(), u"201");
}

// Each exported function adds its bits to what the address already has: functions whose
// default once replaced a field (lineDial, lineMakeCall, lineSetTerminal) keep earlier bits.
TEST_F(AddressTest, EachExportedFunctionOrsItsDefaultsIntoWhatTheAddressHas) {
    // An empty mask before Start, so the address begins with no function's defaults and each case
    // below adds exactly one function.
    provider_.SetExportedFunctionMask({});
    Start(1, 0);
    CTSPIAddressInfo* address = Address();
    struct Case {
        const char* function;
        DWORD callFeatures;
        DWORD callStates;
        DWORD addressStates;
        DWORD addressFeatures;
        DWORD disconnectModes;
    };
    const Case cases[] = {
        {"TSPI_lineHold", LINECALLFEATURE_HOLD, LINECALLSTATE_ONHOLD, 0, 0, 0},
        {"TSPI_lineDial", LINECALLFEATURE_DIAL, 0, 0, 0, 0},
        {"TSPI_lineMakeCall", 0, 0x38, 0, LINEADDRFEATURE_MAKECALL, 0},
        {"TSPI_lineSetTerminal", LINECALLFEATURE_SETTERMINAL, 0, LINEADDRESSSTATE_TERMINALS,
         LINEADDRFEATURE_SETTERMINAL, 0},
        {"TSPI_lineAnswer", LINECALLFEATURE_ANSWER, 0x6, 0, 0, 0},
        {"TSPI_linePickup", 0, 0, 0, LINEADDRFEATURE_PICKUP, LINEDISCONNECTMODE_PICKUP},
        {"TSPI_lineForward", 0, 0, 0, LINEADDRFEATURE_FORWARD, LINEDISCONNECTMODE_FORWARDED},
        {"TSPI_lineAddToConference", LINECALLFEATURE_ADDTOCONF, 0x1800, 0, 0, 0},
        {"TSPI_lineUnpark", 0, 0, 0, LINEADDRFEATURE_UNPARK, 0},
    };
    // Bits a derived class set before: none of the defaults may take them away.
    address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
        caps.dwCallFeatures |= LINECALLFEATURE_PARK;
        caps.dwCallStates |= LINECALLSTATE_CONFERENCED;
        caps.dwAddressStates |= LINEADDRESSSTATE_DEVSPECIFIC;
    });
    // The cases run in order on one address, so before holds every earlier case's bits as well. A
    // default that assigned a field instead of ORing into it would lose them and fail here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const LINEADDRESSCAPS before = address->GetAddressCaps();
        std::bitset<kTspiFunctionCount> mask;
        mask.set(FunctionIndex(c.function));
        provider_.SetExportedFunctionMask(mask);
        // Init runs again on the already started address, under a mask that names only this case's
        // function.
        address->Init(TheLine(), 0, ProviderAddressSettings(), LINEADDRESSSHARING_PRIVATE);
        const LINEADDRESSCAPS after = address->GetAddressCaps();
        EXPECT_EQ(after.dwCallFeatures, before.dwCallFeatures | c.callFeatures);
        EXPECT_EQ(after.dwCallStates, before.dwCallStates | c.callStates);
        EXPECT_EQ(after.dwAddressStates, before.dwAddressStates | c.addressStates);
        EXPECT_EQ(after.dwAddressFeatures, before.dwAddressFeatures | c.addressFeatures);
        EXPECT_EQ(after.dwDisconnectModes, before.dwDisconnectModes | c.disconnectModes);
        // The status carries the caps' address features limited to the low five bits.
        EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures, after.dwAddressFeatures & 0x1F);
    }
    // The PARK bit set before the first case survives all nine re-inits.
    EXPECT_NE(address->GetAddressCaps().dwCallFeatures & LINECALLFEATURE_PARK, 0u);
}

TEST_F(AddressTest, AMonitoredAddressTakesOnlyItsFewDefaults) {
    StartWithModuleExports();
    // A second address, id 1, created here and held by a RefPtr rather than taken from the line.
    const auto monitored = RefPtr<CTSPIAddressInfo>::Adopt(new CTSPIAddressInfo());
    monitored->Init(TheLine(), 1, ProviderAddressSettings(), LINEADDRESSSHARING_MONITORED);
    const LINEADDRESSCAPS caps = monitored->GetAddressCaps();
    EXPECT_EQ(caps.dwAddressSharing, LINEADDRESSSHARING_MONITORED);
    EXPECT_EQ(caps.dwAddressStates, 0x17Du);
    EXPECT_EQ(caps.dwCallerIDFlags, LINECALLPARTYID_UNAVAIL);
    EXPECT_EQ(caps.dwCalledIDFlags, LINECALLPARTYID_UNAVAIL);
    EXPECT_EQ(caps.dwAvailableMediaModes, 6u);
    EXPECT_EQ(caps.dwCallStates, 0u);
    EXPECT_EQ(caps.dwCallFeatures, 0u);
    EXPECT_EQ(caps.dwMaxNumActiveCalls, 0u);
    EXPECT_EQ(caps.dwAddressFeatures, 0u);
    EXPECT_EQ(monitored->GetAddressStatus().dwAddressFeatures, 0u);
}

// ---- Calls ------------------------------------------------------------------------------------

TEST_F(AddressTest, ACallTapiDoesNotKnowIsAnnouncedOnAnOpenLineOnly) {
    StartWithModuleExports();
    CTSPIAddressInfo* address = Address();
    // Closed: no callback, so no LINE_NEWCALL and no TAPI handle.
    CTSPICallAppearance* quiet =
        address->CreateCallAppearance(nullptr, 0, LINECALLORIGIN_UNKNOWN, 0x400);
    ASSERT_NE(quiet, nullptr);
    // No TAPI handle was given and no line is open, so the call has no TAPI call handle.
    EXPECT_EQ(quiet->GetCallHandle(), nullptr);
    EXPECT_EQ(LineEvents(LINE_NEWCALL), 0u);

    const HDRVLINE handle = Open();
    CTSPICallAppearance* announced =
        address->CreateCallAppearance(nullptr, 0, LINECALLORIGIN_UNKNOWN, 0x400);
    ASSERT_NE(announced, nullptr);
    ASSERT_EQ(LineEvents(LINE_NEWCALL), 1u);
    const tapi::HostEvent event = *recorder_.WaitFor(tapi::IsLineMessage(LINE_NEWCALL), {});
    EXPECT_EQ(event.line, kTapiLine);
    // param1 is the driver handle of the call just created.
    EXPECT_EQ(event.param1, reinterpret_cast<DWORD_PTR>(ToCallHandle(announced)));
    EXPECT_NE(event.param2, 0u);  // where TAPI writes its handle

    // A call TAPI knows is announced by TAPI itself, and found again by its handle.
    const auto known = reinterpret_cast<HTAPICALL>(0x33);
    // A non-null TAPI handle marks a call TAPI already knows, so no further LINE_NEWCALL is sent.
    CTSPICallAppearance* call = address->CreateCallAppearance(known, 0, 1, 1);
    EXPECT_EQ(LineEvents(LINE_NEWCALL), 1u);
    EXPECT_EQ(call->GetCallHandle(), known);
    EXPECT_EQ(address->FindCallAppearance(known), call);
    // Creating again with the same handle returns the existing call. The count stays three: quiet,
    // announced and call, which GetCallInfo indexes in creation order.
    EXPECT_EQ(address->CreateCallAppearance(known, 0, 1, 1), call);
    EXPECT_EQ(address->GetCallCount(), 3u);
    EXPECT_EQ(address->GetCallInfo(0), quiet);
    EXPECT_EQ(address->GetCallInfo(2), call);
    EXPECT_EQ(address->GetCallInfo(3), nullptr);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

TEST_F(AddressTest, ARemovedCallLeavesTheAddressAndItsHandleIsRefused) {
    StartWithModuleExports();
    CTSPIAddressInfo* address = Address();
    const auto known = reinterpret_cast<HTAPICALL>(0x44);
    CTSPICallAppearance* call = address->CreateCallAppearance(known, 0, 1, 1);
    const HDRVCALL driverHandle = ToCallHandle(call);
    // The driver handle is valid while the call is on the address.
    ASSERT_TRUE(CheckCallHandle(driverHandle));
    // Connected first, so the removal has active and connected counts to undo.
    call->SetCallState(LINECALLSTATE_CONNECTED);
    address->RemoveCallAppearance(call);
    EXPECT_EQ(address->GetCallCount(), 0u);
    EXPECT_EQ(address->FindCallAppearance(known), nullptr);
    EXPECT_FALSE(CheckCallHandle(driverHandle));
    // The counters followed the call to IDLE.
    EXPECT_EQ(address->GetAddressStatus().dwNumActiveCalls, 0u);
    EXPECT_EQ(address->GetConnectedCallCount(), 0);
    EXPECT_EQ(TheLine()->GetConnectedCallCount(), 0);
    // A null call is accepted and changes nothing.
    address->RemoveCallAppearance(nullptr);
}

// ---- Counters ---------------------------------------------------------------------------------

struct Step {
    // A call state, and the counts expected on the address and its line once the call has entered
    // it.
    DWORD state;
    DWORD active;
    DWORD onHold;
    DWORD onHoldPending;
    DWORD inUse;
    LONG connected;
};

// The line has a single address, so the line status must show the same active, held and pending
// counts as the address status, and both connected counts must agree.
void ExpectCounters(CTSPIAddressInfo& address, CTSPILineConnection& line, const Step& step) {
    const LINEADDRESSSTATUS status = address.GetAddressStatus();
    EXPECT_EQ(status.dwNumActiveCalls, step.active);
    EXPECT_EQ(status.dwNumOnHoldCalls, step.onHold);
    EXPECT_EQ(status.dwNumOnHoldPendCalls, step.onHoldPending);
    EXPECT_EQ(status.dwNumInUse, step.inUse);
    EXPECT_EQ(address.GetConnectedCallCount(), step.connected);
    EXPECT_EQ(line.GetConnectedCallCount(), step.connected);
    const LINEDEVSTATUS lineStatus = line.GetLineDevStatus();
    EXPECT_EQ(lineStatus.dwNumActiveCalls, step.active);
    EXPECT_EQ(lineStatus.dwNumOnHoldCalls, step.onHold);
    EXPECT_EQ(lineStatus.dwNumOnHoldPendCalls, step.onHoldPending);
}

TEST_F(AddressTest, CountersFollowACallThroughItsStatesAndReportInUseOnce) {
    StartWithModuleExports();
    const HDRVLINE handle = Open();
    CTSPIAddressInfo* address = Address();
    // A TAPI handle is given, so no LINE_NEWCALL is sent, but each state change still reaches the
    // open line as address and line events.
    CTSPICallAppearance* call = address->CreateCallAppearance(reinterpret_cast<HTAPICALL>(1), 0,
                                                              LINECALLORIGIN_UNKNOWN, 0x400);
    const Step steps[] = {
        {LINECALLSTATE_OFFERING, 1, 0, 0, 1, 0}, {LINECALLSTATE_CONNECTED, 1, 0, 0, 1, 1},
        {LINECALLSTATE_ONHOLD, 0, 1, 0, 1, 0},   {LINECALLSTATE_CONNECTED, 1, 0, 0, 1, 1},
        {LINECALLSTATE_IDLE, 0, 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << step.state);
        call->SetCallState(step.state);
        ExpectCounters(*address, *TheLine(), step);
    }
    // INUSEONE and INUSEZERO go out only on the edges into and out of use, once each across five
    // state changes.
    EXPECT_EQ(AddressStateEvents(LINEADDRESSSTATE_INUSEONE), 1u);
    EXPECT_EQ(AddressStateEvents(LINEADDRESSSTATE_INUSEZERO), 1u);
    // Every step but OFFERING → CONNECTED changed a count the address reports (the first
    // state of a new call counts).
    EXPECT_EQ(AddressStateEvents(LINEADDRESSSTATE_NUMCALLS), 4u);
    // The line reports the same four changes as LINE_LINEDEVSTATE with LINEDEVSTATE_NUMCALLS.
    // OFFERING raises active to 1, ONHOLD moves the call from active to held, CONNECTED moves it
    // back, and IDLE drops active to 0.
    EXPECT_EQ(recorder_.Count([](const tapi::HostEvent& e) {
        return e.message == LINE_LINEDEVSTATE && e.param1 == LINEDEVSTATE_NUMCALLS;
    }),
              4u);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

TEST_F(AddressTest, CountersNeverGoBelowZero) {
    StartWithModuleExports();
    CTSPIAddressInfo* address = Address();
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // A call whose first reported state is inactive was never counted active.
        {"first state on hold",
         {{LINECALLSTATE_ONHOLD, 0, 1, 0, 1, 0}, {LINECALLSTATE_IDLE, 0, 0, 0, 0, 0}}},
        {"first state disconnected",
         {{LINECALLSTATE_DISCONNECTED, 0, 0, 0, 1, 0}, {LINECALLSTATE_IDLE, 0, 0, 0, 0, 0}}},
        // Between the two pending states the pending count stays.
        {"pending conference to pending transfer",
         {{LINECALLSTATE_ONHOLDPENDCONF, 0, 0, 1, 1, 0},
          {LINECALLSTATE_ONHOLDPENDTRANSFER, 0, 0, 1, 1, 0},
          {LINECALLSTATE_IDLE, 0, 0, 0, 0, 0}}},
    };
    // Each case creates a fresh call on the unopened line and removes it at the end, so every case
    // starts with all counts at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTSPICallAppearance* call = address->CreateCallAppearance(nullptr, 0, 0x10, 0x400);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << step.state);
            call->SetCallState(step.state);
            ExpectCounters(*address, *TheLine(), step);
        }
        address->RemoveCallAppearance(call);
    }
}

// Closing the line forgets its connected calls; a call that ends afterwards takes nothing more.
TEST_F(AddressTest, ACallEndingAfterTheLineClosedLeavesTheConnectedCountAtZero) {
    StartWithModuleExports();
    const HDRVLINE handle = Open();
    CTSPICallAppearance* call = Address()->CreateCallAppearance(reinterpret_cast<HTAPICALL>(1), 0,
                                                                LINECALLORIGIN_OUTBOUND, 1);
    call->SetCallState(LINECALLSTATE_CONNECTED);
    // Connecting raised the line's connected count to 1.
    ASSERT_EQ(TheLine()->GetConnectedCallCount(), 1);
    ASSERT_EQ(TSPI_lineClose(handle), 0);
    // Closing resets the line's connected count while the call is still connected.
    EXPECT_EQ(TheLine()->GetConnectedCallCount(), 0);
    // Taking the call to IDLE would bring the count to -1 if it were subtracted again; it must
    // stay at 0.
    call->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(TheLine()->GetConnectedCallCount(), 0);
    EXPECT_EQ(Address()->GetConnectedCallCount(), 0);
    // The line can still make a call: its features did not see a negative count.
    EXPECT_EQ(TheLine()->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
}

// ---- Features and events ------------------------------------------------------------------------

TEST_F(AddressTest, LineAndAddressFeaturesFollowTheStatusFlagsWithOneEvent) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    CTSPILineConnection* line = TheLine();
    CTSPIAddressInfo* address = Address();
    // Only the flag edges reach TAPI, so each change shows as one event.
    ASSERT_EQ(TSPI_lineSetStatusMessages(handle,
                                         LINEDEVSTATE_CONNECTED | LINEDEVSTATE_DISCONNECTED |
                                             LINEDEVSTATE_INSERVICE | LINEDEVSTATE_OUTOFSERVICE,
                                         0),
              0);
    struct Case {
        DWORD flags;
        DWORD event;  // LINE_LINEDEVSTATE's states
        DWORD lineFeatures;
        DWORD addressFeatures;
    };
    // From flags 0 to 5 both CONNECTED and INSERVICE are raised. Going to
    // LINEDEVSTATUSFLAGS_CONNECTED alone drops only in-service, and going back to 5 raises it
    // again. MAKECALL on the line and 0x6 on the address are present only at flags 5.
    const Case cases[] = {
        {0, LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_OUTOFSERVICE, 0, 0},
        {5, LINEDEVSTATE_CONNECTED | LINEDEVSTATE_INSERVICE, LINEFEATURE_MAKECALL, 0x6},
        {LINEDEVSTATUSFLAGS_CONNECTED, LINEDEVSTATE_OUTOFSERVICE, 0, 0},
        {5, LINEDEVSTATE_INSERVICE, LINEFEATURE_MAKECALL, 0x6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        // Cleared so the single event expected is the only one recorded for this change.
        recorder_.Clear();
        line->SetDeviceStatusFlags(c.flags);
        const auto events = recorder_.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, LINE_LINEDEVSTATE);
        EXPECT_EQ(events[0].param1, c.event);
        EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, c.lineFeatures);
        EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures, c.addressFeatures);
    }
    // A call that takes the one active place takes MAKECALL and PICKUP away from both.
    CTSPICallAppearance* call = address->CreateCallAppearance(reinterpret_cast<HTAPICALL>(1), 0,
                                                              LINECALLORIGIN_OUTBOUND, 1);
    // The defaults allow one active call, so a connected call fills the only place, and both
    // features go.
    call->SetCallState(LINECALLSTATE_CONNECTED);
    EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, 0u);
    EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures, 0u);
    call->SetCallState(LINECALLSTATE_IDLE);
    EXPECT_EQ(line->GetLineDevStatus().dwLineFeatures, LINEFEATURE_MAKECALL);
    EXPECT_EQ(address->GetAddressStatus().dwAddressFeatures, 0x6u);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

TEST_F(AddressTest, AnAddressStateGoesOutOnlyWhenTheMaskAdmitsEveryBit) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    ASSERT_EQ(TSPI_lineSetStatusMessages(handle, 0, LINEADDRESSSTATE_INUSEONE), 0);
    CTSPIAddressInfo* address = Address();
    // The mask admits INUSEONE but not NUMCALLS, so the combined change is dropped whole rather
    // than sent with only the admitted bit.
    address->OnAddressStateChange(LINEADDRESSSTATE_INUSEONE | LINEADDRESSSTATE_NUMCALLS);
    EXPECT_EQ(LineEvents(LINE_ADDRESSSTATE), 0u);
    address->OnAddressStateChange(LINEADDRESSSTATE_INUSEONE);
    ASSERT_EQ(LineEvents(LINE_ADDRESSSTATE), 1u);
    const tapi::HostEvent event = *recorder_.WaitFor(tapi::IsLineMessage(LINE_ADDRESSSTATE), {});
    EXPECT_EQ(event.line, kTapiLine);
    EXPECT_EQ(event.call, nullptr);
    EXPECT_EQ(event.param1, 0u);  // the address id
    EXPECT_EQ(TSPI_lineClose(handle), 0);
    address->OnAddressStateChange(LINEADDRESSSTATE_INUSEONE);  // closed: nothing
    EXPECT_EQ(LineEvents(LINE_ADDRESSSTATE), 1u);
}

// ---- Identification ---------------------------------------------------------------------------

TEST_F(AddressTest, LineGetIdForTheAddressAsksItsOwnClassesThenTheLines) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    // A device class of the address's own, with its value, which is asked before the line's
    // classes.
    ASSERT_TRUE(Address()->AddDeviceClass(u"vx/address", 0x1234));
    struct Case {
        const char16_t* deviceClass;
        DWORD addressId;
        LONG result;
        DWORD value;
    };
    const Case cases[] = {
        {u"vx/address", 0, 0, 0x1234},
        {u"tapi/line", 0, 0, kLineBase},  // the line's
        {u"VX/Address", 0, 0, 0x1234},    // names compare in lower case
        {u"vx/none", 0, LINEERR_INVALDEVICECLASS, 0},
        {u"tapi/line", 1, LINEERR_INVALADDRESSID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.addressId);
        DWORD value = 0;
        // LINECALLSELECT_ADDRESS sends the query to the address with id c.addressId rather than to
        // the line or a call.
        ASSERT_EQ(LineGetIdValue(handle, c.addressId, nullptr, LINECALLSELECT_ADDRESS,
                                 c.deviceClass, &value),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

TEST_F(AddressTest, LineGetAddressIdMatchesTheDialableNumberWithinTheGivenSize) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    // No NUL inside the given size: the text ends there.
    const char16_t unterminated[] = {u'2', u'0', u'1'};
    // Exactly three units on the heap with no NUL after them, so any read of a fourth unit is out
    // of bounds.
    auto* text = static_cast<char16_t*>(::operator new(sizeof(unterminated)));
    std::memcpy(text, unterminated, sizeof(unterminated));
    struct Case {
        const char16_t* address;
        DWORD mode;
        DWORD size;
        LONG result;
    };
    // Size 0 means the text is read up to its NUL. A nonzero size is in bytes, so 6 takes "201"
    // out of "2019". "202" and the prefix "20" match no address, ADDRESSID mode is refused as a
    // mode, and a null text is refused as an address.
    const Case cases[] = {
        {u"201", LINEADDRESSMODE_DIALABLEADDR, 0, 0},
        {u"2019", LINEADDRESSMODE_DIALABLEADDR, 6, 0},
        {text, LINEADDRESSMODE_DIALABLEADDR, sizeof(unterminated), 0},
        {u"202", LINEADDRESSMODE_DIALABLEADDR, 0, LINEERR_INVALADDRESS},
        {u"20", LINEADDRESSMODE_DIALABLEADDR, 0, LINEERR_INVALADDRESS},
        {u"201", LINEADDRESSMODE_ADDRESSID, 0, LINEERR_INVALADDRESSMODE},
        {nullptr, LINEADDRESSMODE_DIALABLEADDR, 0, LINEERR_INVALADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " mode " << c.mode);
        // Preset to 99 so that a success visibly rewrites it to 0.
        DWORD addressId = 99;
        EXPECT_EQ(TSPI_lineGetAddressID(handle, &addressId, c.mode, c.address, c.size), c.result);
        if (c.result == 0) {
            EXPECT_EQ(addressId, 0u);
        }
    }
    ::operator delete(text);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

// ---- Requests -------------------------------------------------------------------------------

TEST_F(AddressTest, RefusedRequestsLeaveNoCallBehind) {
    StartWithModuleExports();
    CTSPIAddressInfo* address = Address();
    // The one call that each refused request must leave alone; out must also stay null and no
    // request may reach the line.
    CTSPICallAppearance* held = address->CreateCallAppearance(reinterpret_cast<HTAPICALL>(9), 0,
                                                              LINECALLORIGIN_OUTBOUND, 1);
    // A call offers only features its address lists.
    address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
        caps.dwCallFeatures |= LINECALLFEATURE_SETUPTRANSFER | LINECALLFEATURE_SETUPCONF;
    });
    held->SetCallFeatures(LINECALLFEATURE_SETUPTRANSFER | LINECALLFEATURE_SETUPCONF);
    HDRVCALL out = nullptr;
    struct Case {
        const char* name;
        std::function<LONG()> request;
        LONG result;
    };
    // The defaults give dwMaxNumOnHoldCalls 0, so the transfer case finds no place on hold. The
    // cases that change features or flags restore them before returning, so later cases see the
    // address as set up here.
    const Case cases[] = {
        {"unpark without a destination", [&] { return address->Unpark(1, nullptr, &out, {}); },
         LINEERR_INVALADDRESS},
        {"transfer while the hold places are taken",
         [&] { return address->SetupTransfer(2, held, nullptr, &out, CallParamsCopy()); },
         LINEERR_CALLUNAVAIL},
        {"transfer from a call without the feature",
         [&] {
             // Only for this case does the held call lack SETUPTRANSFER, the feature the transfer
             // needs.
             held->SetCallFeatures(0);
             const LONG result = address->SetupTransfer(3, held, nullptr, &out, {});
             held->SetCallFeatures(LINECALLFEATURE_SETUPTRANSFER | LINECALLFEATURE_SETUPCONF);
             return result;
         },
         LINEERR_OPERATIONUNAVAIL},
        {"conference for more parties than allowed",
         [&] { return address->SetupConference(4, held, nullptr, &out, nullptr, &out, 3, {}); },
         LINEERR_INVALPARAM},
        {"conference without a call",
         [&] { return address->SetupConference(5, nullptr, nullptr, &out, nullptr, &out, 0, {}); },
         LINEERR_OPERATIONUNAVAIL},
        {"forward without the feature",
         [&] { return address->Forward(6, std::nullopt, 0, nullptr, &out, {}); },
         LINEERR_OPERATIONUNAVAIL},
        {"pickup without a group id where the address needs one",
         [&] {
             // While this flag is set, a pickup must name a group, and the empty group id is
             // refused.
             address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
                 caps.dwAddrCapFlags |= LINEADDRCAPFLAGS_PICKUPGROUPID;
             });
             const LONG result = address->Pickup(7, nullptr, &out, {}, u"");
             address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
                 caps.dwAddrCapFlags &= ~LINEADDRCAPFLAGS_PICKUPGROUPID;
             });
             return result;
         },
         LINEERR_INVALGROUPID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request(), c.result);
        EXPECT_EQ(address->GetCallCount(), 1u);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(TheLine()->GetRequestCount(), 0u);
    }
}

TEST_F(AddressTest, PickupThroughTheExportMakesACallAndQueuesTheRequest) {
    StartWithModuleExports();
    HDRVLINE handle = Open();
    HDRVCALL call = nullptr;
    constexpr DRV_REQUESTID kRequest = 77;
    // Accepted asynchronously: the request id comes back and a driver call handle is handed out
    // before the request has run.
    ASSERT_EQ(TSPI_linePickup(kRequest, handle, 0, reinterpret_cast<HTAPICALL>(0x55), &call, u"305",
                              nullptr),
              static_cast<LONG>(kRequest));
    ASSERT_NE(call, nullptr);
    // This line runs no request type, so the pickup fails as it starts: TAPI hears of the
    // failure and the call it made, which never had a state, is gone.
    EXPECT_EQ(recorder_.CompletionResults(kRequest), (std::vector<LONG>{LINEERR_OPERATIONFAILED}));
    // The handle handed out no longer names a call.
    EXPECT_FALSE(CheckCallHandle(call));
    EXPECT_EQ(Address()->GetCallCount(), 0u);
    EXPECT_EQ(Address()->FindCallAppearance(reinterpret_cast<HTAPICALL>(0x55)), nullptr);
    // Address id 1 is refused at once, with the error returned in place of a request id.
    EXPECT_EQ(TSPI_linePickup(kRequest + 1, handle, 1, nullptr, &call, nullptr, nullptr),
              LINEERR_INVALADDRESSID);
    EXPECT_EQ(TSPI_lineClose(handle), 0);
}

}  // namespace
}  // namespace vxtest
