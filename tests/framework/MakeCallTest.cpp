// lineMakeCall's refusals and hostile call parameters, and the call structures TAPI reads back
// (LINECALLINFO and LINECALLSTATUS by version and buffer size, never past dwTotalSize).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/RequestPayloads.h"
#include "tapi/host/TapiHost.h"
#include "tests/framework/CallFixture.h"
#include "tests/support/CanaryBuffer.h"

namespace vxtest {
namespace {

// The TAPI handle that every lineMakeCall here passes for the new call;
// TheCallCarriesTheCallerAndTheDestination checks that the created call reports it back from
// GetCallHandle.
const HTAPICALL kMadeCall = reinterpret_cast<HTAPICALL>(0xA100);

// A LINECALLPARAMS block of `total` announced bytes in a buffer of `total` bytes (so that
// AddressSanitizer sees any read past it), with texts placed by the test.
class ParamsBuffer {
public:
    // The vector is zero-filled and at least 4 bytes long, so the memcpy of `total` into the
    // leading dwTotalSize never writes past it and every other field starts at zero;
    // ParamsBuffer(32) holds 32 bytes that announce 32.
    explicit ParamsBuffer(DWORD total = sizeof(LINECALLPARAMS) + 64)
        : bytes_(std::max<std::size_t>(total, 4)) {
        std::memcpy(bytes_.data(), &total, sizeof(total));
    }
    // The cast does not compare `total` with sizeof(LINECALLPARAMS): with a smaller block, a test
    // may touch only fields that lie below `total`.
    LINECALLPARAMS* Get() { return reinterpret_cast<LINECALLPARAMS*>(bytes_.data()); }
    // Writes `text` (without its NUL when `terminate` is false) at `offset`.
    void PutText(DWORD offset, std::u16string_view text, bool terminate = true) {
        // Nothing here checks bounds: offset plus 2 bytes per character, plus 2 for the NUL when
        // terminated, must fit in Size(); PutText(kFixed + 1, u"Bob") writes 6 + 2 bytes that end
        // at kFixed + 9.
        std::memcpy(bytes_.data() + offset, text.data(), text.size() * 2);
        if (terminate) std::memset(bytes_.data() + offset + text.size() * 2, 0, 2);
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<BYTE> bytes_;
};

class MakeCallTest : public CallTest {
public:
    void SetUp() override {
        Start();
        line_ = Open();
    }
    // An accepted request returns its own id, as the tests assert (result == id), and a refusal
    // returns a LINEERR code; dwCountryCode is always 0 and the destination defaults to "200".
    tapi::CallOutcome MakeCall(DRV_REQUESTID id, const LINECALLPARAMS* params = nullptr,
                               const WCHAR* destination = u"200") {
        tapi::CallOutcome outcome;
        outcome.call = reinterpret_cast<HDRVCALL>(0x1);  // must come back null on refusal
        outcome.result =
            TSPI_lineMakeCall(id, line_, kMadeCall, &outcome.call, destination, 0, params);
        return outcome;
    }

    HDRVLINE line_ = nullptr;
};

// Each row arranges one cause of refusal, then asks with request id 71; after the checks the line
// is closed, leftover call appearances are removed and the line is reopened, so the next row again
// starts from no calls.
TEST_F(MakeCallTest, RefusalsLeaveNoCallAndANullHandle) {
    constexpr DWORD kParamsSize = sizeof(LINECALLPARAMS);
    struct Row {
        const char* name;
        std::function<void(MakeCallTest&, ParamsBuffer&)> arrange;
        bool withParams;
        LONG expected;
    };
    const Row rows[] = {
        {"the line offers no MAKECALL",
         [](MakeCallTest& t, ParamsBuffer&) { t.Line()->SetLineFeatures(0); }, false,
         LINEERR_OPERATIONUNAVAIL},
        {"address id one past the last",
         [](MakeCallTest&, ParamsBuffer& p) {
             // In ADDRESSID mode dwAddressID names the address directly, and this one is refused
             // with LINEERR_INVALADDRESSID.
             p.Get()->dwAddressMode = LINEADDRESSMODE_ADDRESSID;
             p.Get()->dwAddressID = 1;
         },
         true, LINEERR_INVALADDRESSID},
        {"a make-call already pending",
         [](MakeCallTest& t, ParamsBuffer&) { ASSERT_EQ(t.MakeCall(70).result, 70); }, false,
         LINEERR_RESOURCEUNAVAIL},
        {"the queue refuses the request",
         [](MakeCallTest& t, ParamsBuffer&) { t.Line()->refuseRequests.store(true); }, false,
         LINEERR_OPERATIONFAILED},
        {"originating address that no address has",
         [](MakeCallTest&, ParamsBuffer& p) {
             p.Get()->dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
             // The originating address sits right after the fixed part: its 8 bytes are "999" (6)
             // plus its NUL (2), inside the default 64 spare bytes, so the block is well formed
             // and only the unknown address is refused.
             p.Get()->dwOrigAddressOffset = kParamsSize;
             p.Get()->dwOrigAddressSize = 8;
             p.PutText(kParamsSize, u"999");
         },
         true, LINEERR_INVALADDRESS},
        {"media mode the line lacks",
         [](MakeCallTest&, ParamsBuffer& p) { p.Get()->dwMediaMode = LINEMEDIAMODE_VIDEO; }, true,
         LINEERR_INVALMEDIAMODE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Holds only if the previous row's cleanup removed its calls; the pending make-call row
        // leaves behind the call of request 70.
        ASSERT_EQ(Address()->GetCallCount(), 0u);
        ParamsBuffer params;
        row.arrange(*this, params);
        // Read after arrange, since request 70 of the pending row has already created a call; the
        // refused request must add none.
        const std::size_t callsBefore = Address()->GetCallCount();
        const tapi::CallOutcome outcome = MakeCall(71, row.withParams ? params.Get() : nullptr);
        EXPECT_EQ(outcome.result, row.expected);
        EXPECT_EQ(outcome.call, nullptr);
        EXPECT_EQ(Address()->GetCallCount(), callsBefore);
        // A refusal is returned at once, so no asynchronous completion may be reported for id 71.
        EXPECT_TRUE(recorder_.CompletionResults(71).empty());
        // Back to a line without calls or requests.
        Line()->refuseRequests.store(false);
        // refuseRequests is cleared before the line is closed and reopened, so the queue refusal
        // of one row does not carry into the next.
        ASSERT_EQ(TSPI_lineClose(line_), 0);
        // Call appearances are removed from the address by hand after the close, so the next row's
        // count starts at zero.
        for (const RefPtr<CTSPICallAppearance>& call : Line()->GetCalls()) {
            Address()->RemoveCallAppearance(call.Get());
        }
        line_ = Open();
    }
}

// Each block is exactly row.total bytes, so AddressSanitizer reports any read past dwTotalSize.
// The handle must be null exactly when the call is refused, and CheckCallParams on the same block
// must agree on LINEERR_INVALCALLPARAMS. The accepted row comes last, so its pending make-call
// cannot turn a later row into LINEERR_RESOURCEUNAVAIL.
TEST_F(MakeCallTest, HostileCallParametersAreRefusedWithoutReadingPastThem) {
    constexpr DWORD kFixed = sizeof(LINECALLPARAMS);
    struct Row {
        const char* name;
        DWORD total;
        std::function<void(ParamsBuffer&)> arrange;
        LONG expected;
    };
    const Row rows[] = {
        {"smaller than its oldest fixed part", 32, [](ParamsBuffer&) {}, LINEERR_INVALCALLPARAMS},
        {"originating address past the end", kFixed + 16,
         [](ParamsBuffer& p) {
             p.Get()->dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
             // The text runs from kFixed + 8 to kFixed + 24, eight bytes past the block's total of
             // kFixed + 16.
             p.Get()->dwOrigAddressOffset = kFixed + 8;
             p.Get()->dwOrigAddressSize = 16;
         },
         LINEERR_INVALCALLPARAMS},
        {"offset and size that wrap in 32 bits", kFixed + 16,
         [](ParamsBuffer& p) {
             p.Get()->dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
             // 0xFFFFFFF0 + 0x20 is 0x100000010, which wraps to 0x10 in a DWORD and would seem to
             // end inside the block; the expected refusal shows that the end is not taken modulo
             // 2^32.
             p.Get()->dwOrigAddressOffset = 0xFFFFFFF0u;
             p.Get()->dwOrigAddressSize = 0x20;
         },
         LINEERR_INVALCALLPARAMS},
        {"originating address without its NUL", kFixed + 6,
         [](ParamsBuffer& p) {
             p.Get()->dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
             p.Get()->dwOrigAddressOffset = kFixed;
             // Six bytes hold "100" with no NUL and the block ends right there, so no terminator
             // lies within dwTotalSize.
             p.Get()->dwOrigAddressSize = 6;
             p.PutText(kFixed, u"100", /*terminate=*/false);
         },
         LINEERR_INVALCALLPARAMS},
        {"calling party text without its NUL", kFixed + 4,
         [](ParamsBuffer& p) {
             // "Bo" fills all 4 bytes of a kFixed + 4 block; the calling party text must end in
             // its NUL, just as the originating address must.
             p.Get()->dwCallingPartyIDOffset = kFixed;
             p.Get()->dwCallingPartyIDSize = 4;
             p.PutText(kFixed, u"Bo", /*terminate=*/false);
         },
         LINEERR_INVALCALLPARAMS},
        {"user-user information past the end", kFixed,
         [](ParamsBuffer& p) {
             // The offset points 4 bytes back into the fixed part, and its 64 bytes run 60 past
             // the block's end at kFixed.
             p.Get()->dwUserUserInfoOffset = kFixed - 4;
             p.Get()->dwUserUserInfoSize = 64;
         },
         LINEERR_INVALCALLPARAMS},
        {"originating address of the line's address", kFixed + 8,
         [](ParamsBuffer& p) {
             // The only accepted row: "100" and its NUL in 8 bytes, which returns request id 80
             // and a non-null call.
             p.Get()->dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
             p.Get()->dwOrigAddressOffset = kFixed;
             p.Get()->dwOrigAddressSize = 8;
             p.PutText(kFixed, u"100");
         },
         80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With a total of 32 the buffer is 32 bytes, shorter than the LINECALLPARAMS that Get()
        // points at; that row's arrange writes nothing.
        ParamsBuffer params(row.total);
        row.arrange(params);
        const tapi::CallOutcome outcome = MakeCall(80, params.Get());
        EXPECT_EQ(outcome.result, row.expected);
        EXPECT_EQ(outcome.call == nullptr, row.expected != 80);
        EXPECT_EQ(Line()->CheckCallParams(params.Get()) == LINEERR_INVALCALLPARAMS,
                  row.expected == LINEERR_INVALCALLPARAMS);
    }
}

TEST_F(MakeCallTest, APairTheBlockEndsInsideOfIsAbsentFromTheCopy) {
    // The block ends inside dwCallingPartyIDOffset: the size is there, half the offset too. The
    // pair is absent, so the caller's name comes from the address, and nothing is read past
    // the block (AddressSanitizer sees the buffer's end).
    const DWORD total = offsetof(LINECALLPARAMS, dwCallingPartyIDOffset) + 2;
    ParamsBuffer params(total);
    // Both values are nonzero and the size is large, so using either of them from a block that
    // ends in the middle of the offset would read well outside it; the kept copy must show both as
    // zero.
    params.Get()->dwCallingPartyIDSize = 0x138730;
    const WORD halfOffset = 0x30;
    std::memcpy(
        reinterpret_cast<BYTE*>(params.Get()) + offsetof(LINECALLPARAMS, dwCallingPartyIDOffset),
        &halfOffset, sizeof(halfOffset));
    const tapi::CallOutcome outcome = MakeCall(81, params.Get());
    ASSERT_EQ(outcome.result, 81);
    RefPtr<CTSPICallAppearance> call = CallOf(outcome.call);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetCallerIDInfo().name, u"Alice");
    RefPtr<CTSPIRequest> request = Line()->FindRequest(call.Get(), RequestType::kMakeCall);
    ASSERT_TRUE(request);
    // The request's kept copy of the parameters, not the caller's block, shows whether the cut
    // pair was dropped.
    const LINECALLPARAMS* kept = static_cast<RTMakeCall*>(request.Get())->GetCallParameters();
    EXPECT_EQ(kept->dwCallingPartyIDSize, 0u);
    EXPECT_EQ(kept->dwCallingPartyIDOffset, 0u);
}

TEST_F(MakeCallTest, TheCallCarriesTheCallerAndTheDestination) {
    // The dialable "T200" reaches the call as called number "200": the leading T does not become
    // part of the number.
    const tapi::CallOutcome outcome = MakeCall(90, nullptr, u"T200");
    ASSERT_EQ(outcome.result, 90);
    RefPtr<CTSPICallAppearance> call = CallOf(outcome.call);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetCallHandle(), kMadeCall);
    // With no call parameters, the caller's number and name come from the line's address.
    EXPECT_EQ(call->GetCallerIDInfo().number, u"100");
    EXPECT_EQ(call->GetCallerIDInfo().name, u"Alice");
    EXPECT_EQ(call->GetCalledIDInfo().number, u"200");
    const LINECALLINFO info = call->GetCallInfo();
    EXPECT_EQ(info.dwOrigin, LINECALLORIGIN_OUTBOUND);
    EXPECT_EQ(info.dwReason, LINECALLREASON_DIRECT);
    EXPECT_EQ(info.dwMediaMode, LINEMEDIAMODE_INTERACTIVEVOICE);
    // Both caller flags are set because number and name are both known; the called party has only
    // a number.
    EXPECT_EQ(info.dwCallerIDFlags, LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME);
    EXPECT_EQ(info.dwCalledIDFlags, LINECALLPARTYID_ADDRESS);
    // lineMakeCall itself sets no call state, so the call is still UNKNOWN right after the request
    // is accepted.
    EXPECT_EQ(call->GetCallState(), LINECALLSTATE_UNKNOWN);
}

// TAPI places texts at any offset, odd ones too: the calling party's name is copied out of the
// block, never read in place as if it were aligned.
TEST_F(MakeCallTest, TheCallingPartyNameAtAnOddOffsetNamesTheCaller) {
    constexpr DWORD kFixed = sizeof(LINECALLPARAMS);
    // The 8 bytes of "Bob" and its NUL start at the odd offset kFixed + 1 and end exactly at the
    // block's last byte, kFixed + 9.
    ParamsBuffer params(kFixed + 9);
    params.Get()->dwCallingPartyIDOffset = kFixed + 1;
    params.Get()->dwCallingPartyIDSize = 8;
    params.PutText(kFixed + 1, u"Bob");
    const tapi::CallOutcome outcome = MakeCall(95, params.Get());
    ASSERT_EQ(outcome.result, 95);
    RefPtr<CTSPICallAppearance> call = CallOf(outcome.call);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetCallerIDInfo().name, u"Bob");
}

TEST_F(MakeCallTest, CallInfoAnswersByVersionWithinTheBuffer) {
    // Each row opens the line at its own version, so the fixture's line is closed first.
    ASSERT_EQ(TSPI_lineClose(line_), 0);
    // Caller "100" and "Alice", called "200", each with its NUL: 8 + 12 + 8 bytes.
    constexpr DWORD kTexts = 8 + 12 + 8;
    struct Row {
        DWORD version;
        DWORD fixed;
        DWORD total;
        LONG result;
        DWORD used;
    };
    // The fixed parts are 344, 324 and 296 bytes at 3.0, 2.0 and 1.4. The 1.4 row of 306 bytes has
    // 10 spare: the caller's number needs 8 and the name's 12 no longer fit, so 296 + 8 = 304 is
    // used. A 12-byte buffer holds only the three size fields.
    const Row rows[] = {
        {TAPI_VERSION3_0, 344, 343, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION3_0, 344, 344, 0, 344},
        {TAPI_VERSION3_0, 344, 344 + kTexts, 0, 344 + kTexts},
        {TAPI_VERSION2_0, 324, 323, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION2_0, 324, 324 + kTexts, 0, 324 + kTexts},
        {TAPI_VERSION1_4, 296, 12, LINEERR_STRUCTURETOOSMALL, 0},
        {TAPI_VERSION1_4, 296, 296 + 10, 0, 296 + 8},  // only the caller's number fits
    };
    // Pre-incremented, so the rows use ids 101 to 107.
    DRV_REQUESTID id = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "version 0x" << std::hex << row.version << std::dec
                                        << " total " << row.total);
        line_ = Open(row.version);
        const tapi::CallOutcome outcome = MakeCall(++id);
        ASSERT_EQ(outcome.result, static_cast<LONG>(id));
        RefPtr<CTSPICallAppearance> call = CallOf(outcome.call);
        // DIALING and 4 bytes of call data are set before the read, so the info shows a state with
        // no connected party and, from 2.0 on, call data to count.
        call->SetCallState(LINECALLSTATE_DIALING);
        call->StoreCallData("data", 4);

        CanaryBuffer buffer(row.total);
        auto* info = buffer.As<LINECALLINFO>();
        EXPECT_EQ(TSPI_lineGetCallInfo(outcome.call, info), row.result);
        // Nothing is written past the buffer's announced total.
        EXPECT_TRUE(buffer.UntouchedFrom(std::max<DWORD>(row.total, 12)));
        if (row.result == 0) {
            EXPECT_EQ(info->dwUsedSize, row.used);
            // At least the fixed part plus all three texts: from 2.0 on the 4 bytes of call data
            // may add to this, so only at 1.4 is the size pinned exactly.
            EXPECT_GE(info->dwNeededSize, row.fixed + kTexts);
            EXPECT_EQ(info->dwLineDeviceID, kLineBase);
            if (info->dwCallerIDSize != 0) {
                EXPECT_EQ(buffer.Text(info->dwCallerIDOffset, info->dwCallerIDSize),
                          std::u16string(u"100\0", 4));
            }
            // DIALING shows no connected party.
            EXPECT_EQ(info->dwConnectedIDFlags, LINECALLPARTYID_UNKNOWN);
            EXPECT_EQ(info->dwConnectedIDSize, 0u);
            // Call data only from 2.0 on, and only when it fits.
            if (row.version < TAPI_VERSION2_0) {
                EXPECT_EQ(info->dwNeededSize, row.fixed + kTexts);
            }
        } else if (row.total >= 12) {
            // A refused buffer of 12 bytes or more still learns the fixed size it needs, for
            // example 296 at 1.4 in a 12-byte buffer.
            EXPECT_EQ(info->dwNeededSize, row.fixed);
        }

        // Both sizes are refused as too small, and only the three leading size fields, 12 bytes in
        // all, may change.
        CanaryBuffer status(row.version >= TAPI_VERSION2_0 ? 55 : 35);
        EXPECT_EQ(TSPI_lineGetCallStatus(outcome.call, status.As<LINECALLSTATUS>()),
                  LINEERR_STRUCTURETOOSMALL);
        EXPECT_TRUE(status.UntouchedFrom(12));

        // The call is set IDLE before lineCloseCall, and the line is closed so the next row
        // reopens it at that row's version.
        call->SetCallState(LINECALLSTATE_IDLE);
        EXPECT_EQ(TSPI_lineCloseCall(outcome.call), 0);
        ASSERT_EQ(TSPI_lineClose(line_), 0);
    }
}

}  // namespace
}  // namespace vxtest
