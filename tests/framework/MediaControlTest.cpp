// lineSetMediaControl: the lists read within their limits, the line's check of the entries, the
// record taken by the line, an address or a call, and the actions a call in a matching state
// then asks its line for.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/MediaControlReader.h"
#include "tests/framework/LineSideFixture.h"

namespace vxtest {
namespace {

// Capabilities for the media control tests: the four list maxima as given, pulse and DTMF digit
// monitoring, interactive voice and unknown media, and at most two tone frequencies, which
// CheckMediaControl compares the entries against.
LINEDEVCAPS Limits(DWORD digits, DWORD media, DWORD tones, DWORD callStates) {
    LINEDEVCAPS caps{};
    caps.dwMedCtlDigitMaxListSize = digits;
    caps.dwMedCtlMediaMaxListSize = media;
    caps.dwMedCtlToneMaxListSize = tones;
    caps.dwMedCtlCallStateMaxListSize = callStates;
    caps.dwMonitorDigitModes = LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF;
    caps.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_UNKNOWN;
    caps.dwMonitorToneMaxNumFreq = 2;
    return caps;
}

TEST(MediaControlReaderTest, ListsAreReadOnlyWithinTheirLimits) {
    // A digit entry is digit, digit modes, media control; a tone entry ends with its media
    // control; a call-state entry is a state mask followed by its media control. The checks after
    // the loop read those last fields back.
    const LINEMEDIACONTROLDIGIT digits[2] = {{'1', LINEDIGITMODE_DTMF, 1}, {'2', 2, 2}};
    const LINEMEDIACONTROLMEDIA media[1] = {{LINEMEDIAMODE_INTERACTIVEVOICE, 0, 3}};
    const LINEMEDIACONTROLTONE tones[1] = {{7, 0, 440, 0, 0, 4}};
    const LINEMEDIACONTROLCALLSTATE states[1] = {{LINECALLSTATE_CONNECTED, 5}};
    // Limits of 2 digit entries and one entry each for media, tones and call states.
    const MediaControlLimits limits = MediaControlLimits::Of(Limits(2, 1, 1, 1));
    struct Case {
        const char* what;
        MediaControlLists lists;
        LONG result;
    };
    // Each refused list names more entries than its array holds: the reader must not read them.
    const Case cases[] = {
        {"every list within its limit", {digits, 2, media, 1, tones, 1, states, 1}, 0},
        {"no lists", {}, 0},
        {"digits over the limit", {digits, 3, media, 9, tones, 9, states, 9},
         LINEERR_INVALDIGITLIST},
        {"media over the limit", {digits, 2, media, 2, tones, 9, states, 9},
         LINEERR_INVALMEDIALIST},
        {"tones over the limit", {nullptr, 0, nullptr, 0, tones, 2, states, 9},
         LINEERR_INVALTONELIST},
        {"call states over the limit", {nullptr, 0, nullptr, 0, nullptr, 0, states, 2},
         LINEERR_INVALCALLSTATELIST},
        {"entries without an array", {nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0},
         LINEERR_INVALDIGITLIST},
        {"a huge count", {digits, 0xFFFFFFFF, nullptr, 0, nullptr, 0, nullptr, 0},
         LINEERR_INVALDIGITLIST},
    };
    // The lists are checked in the order digits, media, tones, call states: the digit row has
    // every count over its limit yet reports LINEERR_INVALDIGITLIST, and the media row reports
    // media while the later lists are over too. A null array with a count, or a count of
    // 0xFFFFFFFF, is refused by the digit check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record starts non-null, so a refusal is seen to clear it back to null rather than
        // just leave it alone.
        RefPtr<MediaControlInfo> record = MediaControlInfo::Make({}, {}, {}, {});
        EXPECT_EQ(ReadMediaControl(c.lists, limits, record), c.result);
        EXPECT_EQ(static_cast<bool>(record), c.result == 0);
        if (!record) continue;
        // A success copies exactly the number of entries counted.
        EXPECT_EQ(record->digits.size(), c.lists.digitCount);
        EXPECT_EQ(record->callStates.size(), c.lists.callStateCount);
    }
    // Starts null; the read fills it, and the fields come back entry for entry.
    RefPtr<MediaControlInfo> record;
    ASSERT_EQ(ReadMediaControl({digits, 2, media, 1, tones, 1, states, 1}, limits, record), 0);
    EXPECT_EQ(record->digits[1].dwMediaControl, 2u);
    EXPECT_EQ(record->tones[0].dwFrequency1, 440u);
    EXPECT_EQ(record->callStates[0].dwMediaControl, 5u);
}

TEST(MediaControlReaderTest, TheLineChecksEveryEntry) {
    // Limits of 2, 2, 2 and 1: one call-state entry is the most allowed, so the last case fails on
    // its count alone.
    const LINEDEVCAPS caps = Limits(2, 2, 2, 1);
    struct Case {
        const char* what;
        std::vector<LINEMEDIACONTROLDIGIT> digits;
        std::vector<LINEMEDIACONTROLMEDIA> media;
        std::vector<LINEMEDIACONTROLTONE> tones;
        std::vector<LINEMEDIACONTROLCALLSTATE> states;
        LONG result;
    };
    const Case cases[] = {
        {"tone digits with DTMF", {{'*', LINEDIGITMODE_DTMF, 1}, {'D', 2, 1}}, {}, {}, {}, 0},
        {"'*' with pulse alone", {{'*', LINEDIGITMODE_PULSE, 1}}, {}, {}, {},
         LINEERR_INVALDIGITLIST},
        {"a pulse digit", {{'9', LINEDIGITMODE_PULSE, 1}}, {}, {}, {}, 0},
        {"a digit mode the line does not monitor", {{'1', LINEDIGITMODE_DTMFEND, 1}}, {}, {}, {},
         LINEERR_INVALDIGITLIST},
        {"no digit mode", {{'1', 0, 1}}, {}, {}, {}, LINEERR_INVALDIGITLIST},
        {"only the low byte is the digit", {{0x4100 | '5', LINEDIGITMODE_DTMF, 1}}, {}, {}, {},
         0},
        {"a letter outside ABCD", {{'E', LINEDIGITMODE_DTMF, 1}}, {}, {}, {},
         LINEERR_INVALDIGITLIST},
        {"media the line has", {}, {{LINEMEDIAMODE_INTERACTIVEVOICE, 0, 1}}, {}, {}, 0},
        {"media the line lacks", {}, {{LINEMEDIAMODE_DATAMODEM, 0, 1}}, {}, {},
         LINEERR_INVALMEDIALIST},
        {"two frequencies", {}, {}, {{0, 0, 350, 440, 0, 1}}, {}, 0},
        {"three frequencies", {}, {}, {{0, 0, 350, 440, 480, 1}}, {}, LINEERR_INVALTONELIST},
        {"too many call states", {}, {}, {}, {{1, 1}, {2, 2}}, LINEERR_INVALCALLSTATELIST},
    };
    // '*' and 'D' pass with DTMF, but '*' fails with pulse alone while '9' passes with pulse. A
    // mode the line does not monitor, or no mode at all, fails. Only the low byte of dwDigit is
    // the digit, so 0x4100 | '5' passes, and letters past D fail. Media, tone and call-state
    // entries are checked against dwMediaModes, the two-frequency limit and the list size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RefPtr<MediaControlInfo> record =
            MediaControlInfo::Make(c.digits, c.media, c.tones, c.states);
        EXPECT_EQ(CheckMediaControl(*record, caps), c.result);
    }
}

class MediaControlTest : public LineSideTest {
protected:
    // Each test starts the device and opens its line before any media control is set.
    void SetUp() override { StartAndOpen(); }

    LONG SetMediaControl(DWORD select, DWORD addressId, HDRVCALL call,
                         const std::vector<LINEMEDIACONTROLCALLSTATE>& states) {
        // Every request carries the same single digit entry, '5' in DTMF with media control 9, no
        // media or tone lists, and whatever call-state list the test passes.
        const LINEMEDIACONTROLDIGIT digit{'5', LINEDIGITMODE_DTMF, 9};
        return TSPI_lineSetMediaControl(handle_, addressId, call, select, &digit, 1, nullptr, 0,
                                        nullptr, 0, states.data(),
                                        static_cast<DWORD>(states.size()));
    }
};

TEST_F(MediaControlTest, TheRecordGoesToTheLineAddressOrCallSelected) {
    const RefPtr<CTSPICallAppearance> first = CallIn(LINECALLSTATE_CONNECTED, 0);
    const RefPtr<CTSPICallAppearance> second = CallIn(LINECALLSTATE_CONNECTED, 1);
    const HDRVCALL secondHandle = ToCallHandle(second.Get());

    // The line: every address and every call.
    ASSERT_EQ(SetMediaControl(LINECALLSELECT_LINE, 0, nullptr, {}), 0);
    // LINECALLSELECT_LINE puts one shared record on both addresses and both calls, so the pointers
    // compare equal.
    const RefPtr<MediaControlInfo> lineRecord = Address(0)->GetMediaControlInfo();
    ASSERT_TRUE(lineRecord);
    EXPECT_EQ(lineRecord->digits.at(0).dwMediaControl, 9u);
    EXPECT_EQ(Address(1)->GetMediaControlInfo().Get(), lineRecord.Get());
    EXPECT_EQ(first->GetMediaControlInfo().Get(), lineRecord.Get());
    EXPECT_EQ(second->GetMediaControlInfo().Get(), lineRecord.Get());
    // An address: it and its calls.
    ASSERT_EQ(SetMediaControl(LINECALLSELECT_ADDRESS, 1, nullptr, {}), 0);
    // Selecting address 1 gives it and its call `second` a new record, while address 0 and `first`
    // keep the line's record.
    const RefPtr<MediaControlInfo> addressRecord = Address(1)->GetMediaControlInfo();
    EXPECT_NE(addressRecord.Get(), lineRecord.Get());
    EXPECT_EQ(second->GetMediaControlInfo().Get(), addressRecord.Get());
    EXPECT_EQ(first->GetMediaControlInfo().Get(), lineRecord.Get());
    // A call: only it.
    ASSERT_EQ(SetMediaControl(LINECALLSELECT_CALL, 0, secondHandle, {}), 0);
    // Selecting the call gives only `second` its own record; address 1 keeps the record it had.
    EXPECT_NE(second->GetMediaControlInfo().Get(), addressRecord.Get());
    EXPECT_EQ(Address(1)->GetMediaControlInfo().Get(), addressRecord.Get());
    // Every holder keeps its own reference: the requests have gone, the records stay.
    EXPECT_EQ(lineRecord->RefCount(), 3);  // address 0, the first call, this test
    // The requests have finished and are gone; the records outlive them through the references
    // their holders keep.
    EXPECT_TRUE(TheLine()->GetRequestCount() == 0);
}

TEST_F(MediaControlTest, RefusalsComeBeforeAnythingIsTaken) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED);
    const HDRVCALL handle = ToCallHandle(call.Get());
    const LINEMEDIACONTROLTONE tones[2]{};
    struct Case {
        const char* what;
        std::function<LONG()> request;
        LONG result;
    };
    const Case cases[] = {
        {"a list over the line's limit",
         [&] {
             return TSPI_lineSetMediaControl(handle_, 0, handle, LINECALLSELECT_CALL, nullptr, 0,
                                             nullptr, 0, tones, 2, nullptr, 0);
         },
         LINEERR_INVALTONELIST},
        {"a digit the line cannot detect",
         [&] {
             const LINEMEDIACONTROLDIGIT star{'*', LINEDIGITMODE_PULSE, 1};
             return TSPI_lineSetMediaControl(handle_, 0, handle, LINECALLSELECT_CALL, &star, 1,
                                             nullptr, 0, nullptr, 0, nullptr, 0);
         },
         LINEERR_INVALDIGITLIST},
        {"a select TAPI does not know",
         [&] {
             return TSPI_lineSetMediaControl(handle_, 0, handle, 3, nullptr, 0, nullptr, 0,
                                             nullptr, 0, nullptr, 0);
         },
         LINEERR_INVALPARAM},
        {"an address the line lacks",
         [&] { return SetMediaControl(LINECALLSELECT_ADDRESS, 2, nullptr, {}); },
         LINEERR_INVALADDRESSID},
    };
    // Each refusal must leave both the call and address 0 without a record, so every check runs
    // before anything is stored: two tone entries over the limit, '*' with pulse alone, select
    // value 3 and address id 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.request(), c.result);
        EXPECT_FALSE(call->GetMediaControlInfo());
        EXPECT_FALSE(Address(0)->GetMediaControlInfo());
    }
    // An IDLE call offers no media control; nor does a line without it.
    call->SetCallState(LINECALLSTATE_IDLE);
    // An IDLE call refuses media control outright.
    EXPECT_EQ(SetMediaControl(LINECALLSELECT_CALL, 0, handle, {}), LINEERR_OPERATIONUNAVAIL);
    TheLine()->ChangeLineDevCaps(
        [](LINEDEVCAPS& caps) { caps.dwDevCapFlags &= ~LINEDEVCAPFLAGS_MEDIACONTROL; });
    // With LINEDEVCAPFLAGS_MEDIACONTROL cleared the line refuses even the line-wide select, and
    // address 0 still has no record.
    EXPECT_EQ(SetMediaControl(LINECALLSELECT_LINE, 0, nullptr, {}), LINEERR_OPERATIONUNAVAIL);
    EXPECT_FALSE(Address(0)->GetMediaControlInfo());
}

TEST_F(MediaControlTest, ACallInAMatchingStateAsksItsLineForTheAction) {
    const RefPtr<CTSPICallAppearance> call = CallIn(LINECALLSTATE_CONNECTED);
    const std::vector<LINEMEDIACONTROLCALLSTATE> states{
        {LINECALLSTATE_ONHOLD | LINECALLSTATE_CONNECTED, 0x40},
        {LINECALLSTATE_ONHOLD, 0x41},
    };
    // The first entry admits ONHOLD or CONNECTED with action 0x40; the second admits only ONHOLD
    // with 0x41.
    ASSERT_EQ(SetMediaControl(LINECALLSELECT_CALL, 0, ToCallHandle(call.Get()), states), 0);
    ASSERT_TRUE(call->GetMediaControlInfo());
    // Its own state is no change; a state that every bit of an entry's mask admits is.
    call->RecalcCallFeatures(LINECALLSTATE_CONNECTED);
    // The call is already CONNECTED, so recalculating for that same state asks for nothing.
    EXPECT_TRUE(TheLine()->MediaActions().empty());
    // ONHOLD is in both masks, so both actions are asked for, in list order.
    call->RecalcCallFeatures(LINECALLSTATE_ONHOLD);
    using Action = std::pair<CTSPICallAppearance*, DWORD>;
    EXPECT_EQ(TheLine()->MediaActions(),
              (std::vector<Action>{{call.Get(), 0x40}, {call.Get(), 0x41}}));
    call->RecalcCallFeatures(LINECALLSTATE_DIALING);
    // DIALING is in neither mask, so the two earlier actions remain the only ones.
    EXPECT_EQ(TheLine()->MediaActions().size(), 2u);
    // IDLE lets the record go.
    call->SetCallState(LINECALLSTATE_IDLE);
    // Going IDLE drops the call's record.
    EXPECT_FALSE(call->GetMediaControlInfo());
}

}  // namespace
}  // namespace vxtest
