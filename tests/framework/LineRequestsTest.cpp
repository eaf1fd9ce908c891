// The line's own requests as TAPI reaches them: forwarding from a LINEFORWARDLIST, transfer and
// conference set-up from the line, call completions kept and uncompleted, device status,
// device-specific requests, media-service-provider instances and call-hub tracking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/CMSPDriver.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiVersions.h"
#include "tests/framework/LineSideFixture.h"
#include "tests/support/CanaryBuffer.h"
#include "tests/support/ForwardListBytes.h"

namespace vxtest {
namespace {

// This only reinterprets the bytes, so the vector must outlive the pointer.
const LINEFORWARDLIST* AsList(const std::vector<BYTE>& bytes) {
    return reinterpret_cast<const LINEFORWARDLIST*>(bytes.data());
}

class LineRequestsTest : public LineSideTest {
protected:
    void SetUp() override { StartAndOpen(); }

    // This always asks for 3 rings before no-answer forwarding and passes no TAPI consultation
    // handle and no call parameters. It returns what TSPI_lineForward returns at once: the request
    // id when the request is queued, or an error.
    LONG Forward(DRV_REQUESTID id, bool allAddresses, DWORD addressId,
                 const std::vector<BYTE>& list) {
        HDRVCALL consult = nullptr;
        return TSPI_lineForward(id, handle_, allAddresses ? 1 : 0, addressId, AsList(list), 3,
                                nullptr, &consult, nullptr);
    }

    // The address's status as TAPI reads it, with its forwarding entries and their texts.
    struct ForwardSeen {
        DWORD entries = 0;
        DWORD firstMode = 0;
        std::u16string firstDestination;
        DWORD rings = 0;
    };
    // This reads the address status through a 1024-byte canary buffer. It returns the entry count,
    // the no-answer rings and, when there is at least one entry, the first entry's mode and
    // destination text.
    ForwardSeen StatusForwarding(DWORD addressId) {
        CanaryBuffer buffer(1024);
        EXPECT_EQ(TSPI_lineGetAddressStatus(handle_, addressId, buffer.As<LINEADDRESSSTATUS>()), 0);
        const auto* status = buffer.As<LINEADDRESSSTATUS>();
        ForwardSeen seen{status->dwForwardNumEntries, 0, {}, status->dwNumRingsNoAnswer};
        // With no entries, or an empty forward block, the mode and destination stay at 0 and
        // empty.
        if (status->dwForwardNumEntries == 0 || status->dwForwardSize == 0) return seen;
        LINEFORWARD first{};
        // Only the first 24 bytes of the entry are copied. These cover the mode and the
        // destination's size and offset, which are all that is read.
        std::memcpy(&first, reinterpret_cast<const BYTE*>(status) + status->dwForwardOffset, 24);
        seen.firstMode = first.dwForwardMode;
        // The text is read with its full dwDestAddressSize, so it includes the terminating NUL,
        // which is why the tests compare against u"201\0" with four characters.
        seen.firstDestination = buffer.Text(first.dwDestAddressOffset, first.dwDestAddressSize);
        return seen;
    }

    // A busy call of address 0, and its completion in `mode` through TAPI with request `id`.
    struct Completed {
        RefPtr<CTSPICallAppearance> call;
        DWORD completionId = 0;
        LONG result = 0;
    };
    // This sets up a call in LINECALLSTATE_BUSY and asks TAPI to complete it with the given mode
    // and message id 0. The completion id written by the call and the immediate result are both
    // returned.
    Completed CompleteBusyCall(DRV_REQUESTID id, DWORD mode) {
        Completed completed{CallIn(LINECALLSTATE_BUSY)};
        completed.result = TSPI_lineCompleteCall(id, ToCallHandle(completed.call.Get()),
                                                 &completed.completionId, mode, 0);
        return completed;
    }

    // This sets the negotiated version first, because the buffer size depends on it: 88 bytes from
    // TAPI 2.0 on and 76 below. UntouchedFrom(Total) checks that nothing was written past the
    // buffer's own size, whatever the version.
    DWORD DevStatusCompletions(DWORD version) {
        TheLine()->SetNegotiatedVersion(version);
        CanaryBuffer buffer(version >= TAPI_VERSION2_0 ? 88 : 76);
        EXPECT_EQ(TSPI_lineGetLineDevStatus(handle_, buffer.As<LINEDEVSTATUS>()), 0);
        EXPECT_TRUE(buffer.UntouchedFrom(buffer.Total()));
        return buffer.As<LINEDEVSTATUS>()->dwNumCallCompletions;
    }
};

TEST_F(LineRequestsTest, AForwardListFromTapiBecomesEachAddressesForwarding) {
    const auto list = ForwardListBytes({{.mode = LINEFORWARDMODE_UNCOND, .destination = u"201"}});
    // The whole line: every address takes the list (the rings clamp to 0 without
    // LINEADDRCAPFLAGS_FWDNUMRINGS).
    EXPECT_EQ(Forward(41, true, 0, list), 41);
    // The call returned the request id at once, and the request then finished with 0 through the
    // completion callback.
    EXPECT_EQ(Completions(41), std::vector<LONG>{0});
    for (DWORD id : {0u, 1u}) {
        SCOPED_TRACE(id);
        const ForwardSeen seen = StatusForwarding(id);
        EXPECT_EQ(seen.entries, 1u);
        EXPECT_EQ(seen.firstMode, LINEFORWARDMODE_UNCOND);
        EXPECT_EQ(seen.firstDestination, std::u16string(u"201\0", 4));
        // TSPI_lineForward is always called with 3 rings, so 0 here shows the clamp, not the value
        // asked for.
        EXPECT_EQ(seen.rings, 0u);
        // Each address sends exactly one LINE_ADDRESSSTATE event with LINEADDRESSSTATE_FORWARD for
        // the whole-line request.
        EXPECT_EQ(AddressStateEvents(id, LINEADDRESSSTATE_FORWARD), 1u);
    }
    // One address: only it changes; an empty list cancels its forwarding.
    EXPECT_EQ(Forward(42, false, 1, ForwardListBytes({})), 42);
    EXPECT_EQ(StatusForwarding(1).entries, 0u);
    // Address 0 keeps the entry set by request 41, which shows the single-address request touched
    // address 1 only.
    EXPECT_EQ(StatusForwarding(0).entries, 1u);
}

TEST_F(LineRequestsTest, RefusedForwardListsQueueNothing) {
    std::vector<BYTE> outside =
        ForwardListBytes({{.mode = LINEFORWARDMODE_UNCOND, .destination = u"201"}});
    LINEFORWARD entry{};
    // The first LINEFORWARD entry starts at byte 8, after dwTotalSize and dwNumEntries. Its
    // destination offset is rewritten in place.
    std::memcpy(&entry, &outside[8], sizeof entry);
    entry.dwDestAddressOffset = static_cast<DWORD>(outside.size());  // just past the block
    std::memcpy(&outside[8], &entry, sizeof entry);
    std::vector<BYTE> unterminated =
        ForwardListBytes({{.mode = LINEFORWARDMODE_UNCOND, .destination = u"201"}});
    unterminated[unterminated.size() - 1] = 'x';  // the NUL of the last text is gone
    std::vector<BYTE> shortArray =
        ForwardListBytes({{.mode = LINEFORWARDMODE_UNCOND, .destination = u"201"}});
    const DWORD claimedEntries = 40;  // entries that would run far past dwTotalSize
    // Byte 4 is dwNumEntries, so this claims 40 entries in a block built for one.
    std::memcpy(&shortArray[4], &claimedEntries, sizeof claimedEntries);
    const std::vector<ForwardSpec> three(
        3, ForwardSpec{.mode = LINEFORWARDMODE_UNCOND, .destination = u"2"});

    struct Case {
        const char* what;
        std::vector<BYTE> list;
        bool allAddresses;
        LONG result;
    };
    // Every case is refused at once. The expected result shows which check caught it, for example
    // LINEERR_STRUCTURETOOSMALL when the entry array itself runs past the block.
    const Case cases[] = {
        {"more entries than dwMaxForwardEntries", ForwardListBytes(three), true,
         LINEERR_INVALPARAM},
        {"a mode the addresses do not forward in",
         ForwardListBytes({{.mode = LINEFORWARDMODE_NOANSW, .destination = u"2"}}), true,
         LINEERR_INVALPARAM},
        {"more caller addresses than dwMaxSpecificEntries",
         ForwardListBytes({{.mode = LINEFORWARDMODE_BUSY, .caller = u"7", .destination = u"2"},
                           {.mode = LINEFORWARDMODE_BUSY, .caller = u"8", .destination = u"2"}}),
         true, LINEERR_INVALPARAM},
        {"a text offset outside the block", outside, true, LINEERR_INVALPARAM},
        {"a text without its NUL inside the block", unterminated, false, LINEERR_INVALPARAM},
        {"entries outside the block", shortArray, true, LINEERR_STRUCTURETOOSMALL},
        {"a destination the line cannot dial", ForwardListBytes({{.mode = 1, .destination = u"?"}}),
         true, LINEERR_DIALPROMPT},
    };
    DRV_REQUESTID id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pre-incrementing gives each case its own request id, starting at 51, so the empty
        // completion list belongs to that case alone.
        EXPECT_EQ(Forward(++id, c.allAddresses, 0, c.list), c.result);
        EXPECT_TRUE(Completions(id).empty());
        // A refused list must leave address 0 with no forwarding entries.
        EXPECT_EQ(StatusForwarding(0).entries, 0u);
    }
    // A line that does not forward refuses a list it could read.
    TheLine()->ChangeLineDevCaps([](LINEDEVCAPS& caps) {
        caps.dwLineFeatures &=
            ~(LINEFEATURE_FORWARD | LINEFEATURE_FORWARDFWD | LINEFEATURE_FORWARDDND);
    });
    // The features are recomputed from the changed caps, so the request sees the line as no longer
    // forwarding. A readable list is then refused with LINEERR_OPERATIONUNAVAIL.
    TheLine()->RecalcLineFeatures(false);
    EXPECT_EQ(Forward(++id, true, 0, ForwardListBytes({{.mode = 1, .destination = u"2"}})),
              LINEERR_OPERATIONUNAVAIL);
}

TEST_F(LineRequestsTest, TransferAndConferenceAreSetUpFromTheLine) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED);
    const HDRVCALL handle = ToCallHandle(call.Get());
    // This is a fresh TAPI handle for the consultation call that the transfer set-up creates.
    const HTAPICALL htConsult = tapi::CallbackRouter::NewTapiCallHandle();

    // Parameters naming address 1 put the consultation call there.
    LINECALLPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    params.dwAddressID = 1;
    HDRVCALL consult = nullptr;
    EXPECT_EQ(TSPI_lineSetupTransfer(61, handle, htConsult, &consult, &params), 61);
    EXPECT_EQ(Completions(61), std::vector<LONG>{0});
    // The driver handle written back resolves to a live call on address 1, and the transferring
    // call is attached to it.
    const RefPtr<CTSPICallAppearance> consultCall = CheckCallHandle(consult);
    ASSERT_TRUE(consultCall);
    EXPECT_EQ(consultCall->GetAddressOwner(), Address(1));
    EXPECT_EQ(call->GetAttachedCall(), consultCall.Get());
    params.dwAddressID = 2;  // the line's check of the parameters refuses it first
    EXPECT_EQ(TSPI_lineSetupTransfer(62, handle, htConsult, &consult, &params),
              LINEERR_INVALADDRESSID);

    // A conference without a call: the line picks its first address, which allows it.
    HDRVCALL conference = nullptr;
    HDRVCALL conferenceConsult = nullptr;
    // With no call, the line handle is given instead. TAPI supplies handles for both the
    // conference and its consultation call, and the conference has 3 parties.
    EXPECT_EQ(TSPI_lineSetupConference(63, nullptr, handle_,
                                       tapi::CallbackRouter::NewTapiCallHandle(), &conference,
                                       tapi::CallbackRouter::NewTapiCallHandle(),
                                       &conferenceConsult, 3, nullptr),
              63);
    const RefPtr<CTSPICallAppearance> conferenceCall = CheckCallHandle(conference);
    ASSERT_TRUE(conferenceCall);
    EXPECT_EQ(conferenceCall->GetCallType(), CTSPICallAppearance::CallType::kConference);
    EXPECT_EQ(conferenceCall->GetAddressOwner(), Address(0));
    EXPECT_TRUE(CheckCallHandle(conferenceConsult));
    // More parties than the address conferences; from a call, where the address sets
    // conferences up without one; a call that belongs to no line.
    EXPECT_EQ(TSPI_lineSetupConference(64, nullptr, handle_, nullptr, &conference, nullptr,
                                       &conferenceConsult, 4, nullptr),
              LINEERR_INVALPARAM);
    // Here the call is given without a line, and the request is refused with
    // LINEERR_INVALCALLHANDLE.
    EXPECT_EQ(TSPI_lineSetupConference(64, handle, nullptr, nullptr, &conference, nullptr,
                                       &conferenceConsult, 2, nullptr),
              LINEERR_INVALCALLHANDLE);
    // 0x5 names no live call, so the request is refused before any address is consulted.
    EXPECT_EQ(TSPI_lineSetupConference(65, reinterpret_cast<HDRVCALL>(0x5), nullptr, nullptr,
                                       &conference, nullptr, &conferenceConsult, 2, nullptr),
              LINEERR_INVALCALLHANDLE);
}

TEST_F(LineRequestsTest, CompletionsAreKeptReportedByVersionAndUncompleted) {
    const Completed completed = CompleteBusyCall(71, LINECALLCOMPLMODE_CAMPON);
    const DWORD completionId = completed.completionId;
    EXPECT_EQ(completed.result, 71);
    EXPECT_EQ(Completions(71), std::vector<LONG>{0});
    EXPECT_NE(completionId, 0u);
    // Keeping the completion sends one LINE_LINEDEVSTATE event with LINEDEVSTATE_NUMCOMPLETIONS.
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_NUMCOMPLETIONS), 1u);
    // The count reads 1 at each version, from the smaller 1.4 structure up to the current one.
    for (const DWORD version : {TAPI_VERSION1_4, TAPI_VERSION2_0, TAPI_CURRENT_VERSION}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        EXPECT_EQ(DevStatusCompletions(version), 1u);
    }
    // The current version is restored so that later requests are not judged at 1.4.
    TheLine()->SetNegotiatedVersion(TAPI_CURRENT_VERSION);
    // The kept completion holds its call: a camp-on lets the address uncomplete it.
    EXPECT_TRUE(TheLine()->FindCampOnCompletion(completed.call.Get()));
    Address(0)->RecalcAddressFeatures();
    EXPECT_NE(Address(0)->GetAddressStatus().dwAddressFeatures & LINEADDRFEATURE_UNCOMPLETECALL,
              0u);

    // An id one past the kept one matches no completion. The request is refused at once and never
    // queued.
    EXPECT_EQ(TSPI_lineUncompleteCall(72, handle_, completionId + 1), LINEERR_INVALCOMPLETIONID);
    EXPECT_TRUE(Completions(72).empty());
    EXPECT_EQ(TSPI_lineUncompleteCall(73, handle_, completionId), 73);
    EXPECT_EQ(Completions(73), std::vector<LONG>{0});
    // Uncompleting removes the kept completion, so the line's count and the 1.4 status both read
    // 0. It also sends a second NUMCOMPLETIONS event.
    EXPECT_EQ(TheLine()->GetCallCompletionCount(), 0u);
    EXPECT_EQ(DevStatusCompletions(TAPI_VERSION1_4), 0u);
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_NUMCOMPLETIONS), 2u);
}

TEST_F(LineRequestsTest, TwoUncompletesOfOneCompletionBothFinishSafely) {
    // Both are queued while the completion is kept; the first removes it, and the second still
    // reads the completion it carries (AddressSanitizer would report a freed one).
    const Completed completed = CompleteBusyCall(81, LINECALLCOMPLMODE_CALLBACK);
    const DWORD completionId = completed.completionId;
    ASSERT_EQ(completed.result, 81);
    // Holding requests keeps the first uncomplete from running before the second is queued, so
    // both are queued while the completion still exists.
    TheLine()->holdRequests.store(true);
    ASSERT_EQ(TSPI_lineUncompleteCall(82, handle_, completionId), 82);
    ASSERT_EQ(TSPI_lineUncompleteCall(83, handle_, completionId), 83);
    // The two requests are completed by hand, head first. Each must be an uncomplete, so the order
    // of the queue is checked too.
    for (const RequestType type : {RequestType::kUncompleteCall, RequestType::kUncompleteCall}) {
        const RefPtr<CTSPIRequest> head = TheLine()->GetCurrentRequest();
        ASSERT_TRUE(head);
        ASSERT_EQ(head->GetRequestType(), type);
        TheLine()->CompleteRequest(head.Get(), 0);
    }
    EXPECT_EQ(Completions(82), std::vector<LONG>{0});
    EXPECT_EQ(Completions(83), std::vector<LONG>{0});
    EXPECT_EQ(TheLine()->GetCallCompletionCount(), 0u);
    // Only two count events are seen in all, one for keeping and one for removing, so the second
    // uncomplete sends none.
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_NUMCOMPLETIONS), 2u);
}

TEST_F(LineRequestsTest, DeviceStatusChangesEveryGivenBitOnceOneIsSettable) {
    struct Case {
        DWORD bits;
        DWORD on;
        LONG result;
        DWORD flagsAfter;
    };
    // The line starts connected and in service. Every case expects these bits to stay.
    constexpr DWORD kBase = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
    // LOCKED alone is refused with nothing changed. Given together with MSGWAIT, both are set.
    // Clearing MSGWAIT later leaves LOCKED set.
    const Case cases[] = {
        {LINEDEVSTATUSFLAGS_LOCKED, 1, LINEERR_INVALPARAM, kBase},
        {LINEDEVSTATUSFLAGS_MSGWAIT | LINEDEVSTATUSFLAGS_LOCKED, 1, 91,
         kBase | LINEDEVSTATUSFLAGS_MSGWAIT | LINEDEVSTATUSFLAGS_LOCKED},
        {LINEDEVSTATUSFLAGS_MSGWAIT, 0, 91, kBase | LINEDEVSTATUSFLAGS_LOCKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " on " << c.on);
        EXPECT_EQ(TSPI_lineSetLineDevStatus(91, handle_, c.bits, c.on), c.result);
        EXPECT_EQ(TheLine()->GetDevStatusFlags(), c.flagsAfter);
    }
    // The combined change sends one event holding both MSGWAITON and LOCK, and the clear sends one
    // MSGWAITOFF.
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_MSGWAITON | LINEDEVSTATE_LOCK), 1u);
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_MSGWAITOFF), 1u);
}

TEST_F(LineRequestsTest, GeneralLineEventsCarryTheirHandles) {
    // A configuration change goes out whatever the status-message mask says.
    TheLine()->SetLineStatusMessages(0);
    TheLine()->OnLineConfigChanged();
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_CONFIGCHANGE), 1u);
    // A call's event goes out with TAPI's handle for it, and not at all without one.
    const RefPtr<CTSPICallAppearance> known = CallIn(LINECALLSTATE_CONNECTED);
    // The second call is on address 1 and is created directly, not through TAPI.
    CTSPICallAppearance* unknown = Address(1)->CreateCallAppearance(
        nullptr, 0, LINECALLORIGIN_INBOUND, LINECALLREASON_DIRECT);
    unknown->SetCallHandle(nullptr);  // as a call TAPI never took
    // Three events are sent: one for the call TAPI knows, one for the call with a null handle, and
    // an agent-status event with no call.
    TheLine()->SendLineEvent(known.Get(), LINE_MONITORDIGITS, 0x35, 2, 0);
    TheLine()->SendLineEvent(unknown, LINE_MONITORDIGITS, 0x36, 2, 0);
    TheLine()->SendLineEvent(nullptr, LINE_AGENTSTATUS, 0, 1, 0);
    const std::vector<tapi::HostEvent> events = recorder_.Events();
    std::size_t digits = 0;
    for (const tapi::HostEvent& event : events) {
        EXPECT_NE(event.message, LINE_AGENTSTATUS) << "agent status is the agent proxy's";
        if (event.message != LINE_MONITORDIGITS) continue;
        ++digits;
        EXPECT_EQ(event.call, known->GetCallHandle());
        EXPECT_EQ(event.line, kTapiLine);
    }
    // Only the known call's digit event reaches TAPI, carrying that call's handle and the line's
    // TAPI handle.
    EXPECT_EQ(digits, 1u);
}

TEST_F(LineRequestsTest, DeviceSpecificRequestsEndAtTheLine) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED);
    BYTE block[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        DWORD addressId;
        HDRVCALL call;
        LONG result;
    };
    // A valid line, address or call still ends in LINEERR_OPERATIONFAILED. Address 2 and the stale
    // handle 0x7 are refused with their own errors.
    const Case cases[] = {
        {"line and address", 0, nullptr, LINEERR_OPERATIONFAILED},
        {"with a call", 0, ToCallHandle(call.Get()), LINEERR_OPERATIONFAILED},
        {"an address the line lacks", 2, nullptr, LINEERR_INVALADDRESSID},
        {"a stale call", 0, reinterpret_cast<HDRVCALL>(0x7), LINEERR_INVALCALLHANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TSPI_lineDevSpecific(95, handle_, c.addressId, c.call, block, sizeof block),
                  c.result);
    }
    // The feature request with this data also ends in LINEERR_OPERATIONFAILED.
    EXPECT_EQ(TSPI_lineDevSpecificFeature(96, handle_, 1, block, sizeof block),
              LINEERR_OPERATIONFAILED);
    // Without the features the line has nothing device-specific to offer.
    TheLine()->ChangeLineDevCaps([](LINEDEVCAPS& caps) {
        caps.dwLineFeatures &= ~(LINEFEATURE_DEVSPECIFIC | LINEFEATURE_DEVSPECIFICFEAT);
    });
    // The features are recomputed so that the cleared caps apply. Both requests are then refused
    // with LINEERR_OPERATIONUNAVAIL, even without data.
    TheLine()->RecalcLineFeatures(false);
    EXPECT_EQ(TSPI_lineDevSpecific(97, handle_, 0, nullptr, nullptr, 0), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(TSPI_lineDevSpecificFeature(98, handle_, 1, nullptr, 0), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(LineRequestsTest, MediaServiceProviderInstancesAndClassId) {
    GUID classId{};
    // No class id has been set, so the request is refused with LINEERR_OPERATIONUNAVAIL. The next
    // device id is outside the provider's range and is refused as a bad id.
    EXPECT_EQ(TSPI_lineMSPIdentify(kLineBase, &classId), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(TSPI_lineMSPIdentify(kLineBase + 1, &classId), LINEERR_BADDEVICEID);
    const GUID id{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Setting a class id raises LINEDEVCAPFLAGS_MSP and sends one LINEDEVSTATE_CAPSCHANGE event.
    // The all-zero id set at the end clears the flag again.
    TheLine()->SetMSPGuid(id);
    EXPECT_NE(TheLine()->GetLineDevCaps().dwDevCapFlags & LINEDEVCAPFLAGS_MSP, 0u);
    EXPECT_EQ(LineEvents(LINE_LINEDEVSTATE, LINEDEVSTATE_CAPSCHANGE), 1u);
    ASSERT_EQ(TSPI_lineMSPIdentify(kLineBase, &classId), 0);
    EXPECT_EQ(std::memcmp(&classId, &id, sizeof id), 0);
    TheLine()->SetMSPGuid(GUID{});
    EXPECT_EQ(TheLine()->GetLineDevCaps().dwDevCapFlags & LINEDEVCAPFLAGS_MSP, 0u);

    HDRVMSPLINE first = nullptr;
    HDRVMSPLINE second = nullptr;
    const auto htMsp = reinterpret_cast<HTAPIMSPLINE>(0x3301);
    // Two instances on the same address, created with the same TAPI handle, get distinct driver
    // handles and both count toward the address.
    ASSERT_EQ(TSPI_lineCreateMSPInstance(handle_, 1, htMsp, &first), 0);
    ASSERT_EQ(TSPI_lineCreateMSPInstance(handle_, 1, htMsp, &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(Address(1)->GetMSPInstanceCount(), 2u);
    // Address 2 is not on the line, so creating an instance there is refused with
    // LINEERR_INVALADDRESSID.
    EXPECT_EQ(TSPI_lineCreateMSPInstance(handle_, 2, htMsp, &first), LINEERR_INVALADDRESSID);
    EXPECT_EQ(TSPI_lineCloseMSPInstance(second), 0);
    // Closed once: the handle names nothing any more, and the other address never held it.
    EXPECT_EQ(TSPI_lineCloseMSPInstance(second), LINEERR_OPERATIONFAILED);
    const RefPtr<CMSPDriver> driver = LiveObjectTable::Instance().FindMspDriver(first);
    ASSERT_TRUE(driver);
    // The driver still live belongs to address 1, so address 0 refuses to close it and address 1
    // keeps its count of one.
    EXPECT_EQ(Address(0)->CloseMSPInstance(driver.Get()), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(Address(1)->GetMSPInstanceCount(), 1u);
}

TEST_F(LineRequestsTest, CallHubTrackingWithinTheCallersStructure) {
    struct Case {
        DWORD total;
        LONG result;
    };
    // With totals of 12 and 19 bytes the structure is too small, while 20 and 64 are enough.
    // dwNeededSize reads 20 in every case.
    for (const Case c : {Case{12, LINEERR_STRUCTURETOOSMALL}, Case{19, LINEERR_STRUCTURETOOSMALL},
                         Case{20, 0}, Case{64, 0}}) {
        SCOPED_TRACE(c.total);
        CanaryBuffer buffer(c.total);
        EXPECT_EQ(TSPI_lineGetCallHubTracking(handle_, buffer.As<LINECALLHUBTRACKINGINFO>()),
                  c.result);
        const auto* info = buffer.As<LINECALLHUBTRACKINGINFO>();
        EXPECT_EQ(info->dwNeededSize, 20u);
        // When the structure is too small, nothing past the 12-byte header is written. On success,
        // nothing past the 20 bytes needed is written.
        EXPECT_TRUE(buffer.UntouchedFrom(c.result == 0 ? 20 : 12));
        if (c.result == 0) {
            EXPECT_EQ(info->dwAvailableTracking, LINECALLHUBTRACKING_ALLCALLS);
            EXPECT_EQ(info->dwCurrentTracking, LINECALLHUBTRACKING_ALLCALLS);
        }
    }
    LINECALLHUBTRACKINGINFO set{};
    set.dwTotalSize = 12;  // too short to hold dwCurrentTracking: not read
    set.dwCurrentTracking = LINECALLHUBTRACKING_NONE;
    EXPECT_EQ(TSPI_lineSetCallHubTracking(handle_, &set), LINEERR_STRUCTURETOOSMALL);
    EXPECT_EQ(TheLine()->GetCallHubTrackingMode(), LINECALLHUBTRACKING_ALLCALLS);
    set.dwTotalSize = sizeof set;
    // With the full size given, the new mode is read and stored.
    EXPECT_EQ(TSPI_lineSetCallHubTracking(handle_, &set), 0);
    EXPECT_EQ(TheLine()->GetCallHubTrackingMode(), LINECALLHUBTRACKING_NONE);
    // A null structure is refused with LINEERR_INVALPOINTER rather than being read.
    EXPECT_EQ(TSPI_lineGetCallHubTracking(handle_, nullptr), LINEERR_INVALPOINTER);
}

}  // namespace
}  // namespace vxtest
