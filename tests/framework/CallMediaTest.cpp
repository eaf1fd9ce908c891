// Media on a call: monitored media modes and tones with their LINE_ events by negotiated
// version, the media-control actions a detection, a timed event or a call state drives, and the
// IDLE clean-up of everything a call keeps of its media work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

// TAPI's handle for the connected call under test.
const HTAPICALL kMediaCall = reinterpret_cast<HTAPICALL>(0xD300);

class CallMediaTest : public FullCallTest {
public:
    // Adds DATAMODEM to the line's media modes before the call is made, so monitoring DATAMODEM is
    // accepted and G3FAX is refused.
    void SetUpCall(DWORD version = TAPI_CURRENT_VERSION) {
        StartAndOpen(version);
        FullLine()->ChangeLineDevCaps(
            [](LINEDEVCAPS& caps) { caps.dwMediaModes |= LINEMEDIAMODE_DATAMODEM; });
        call_ = ConnectedCall(kMediaCall);
        handle_ = ToCallHandle(call_.Get());
    }
    // The media-control actions the line has run so far, in order. Each must belong to this call,
    // or the expectation inside fails.
    std::vector<DWORD> Actions() {
        std::vector<DWORD> actions;
        for (const auto& [call, action] : FullLine()->MediaControlActions()) {
            EXPECT_EQ(call, call_.Get());
            actions.push_back(action);
        }
        return actions;
    }

    RefPtr<CTSPICallAppearance> call_;
    HDRVCALL handle_ = nullptr;
};

TEST_F(CallMediaTest, MonitoredMediaAndTonesAreReportedWithTheirParametersAtEveryVersion) {
    // The same checks run at three negotiated versions. Each iteration starts the provider anew
    // and shuts it down at its end.
    for (const DWORD version : {0x00010004u, 0x00020000u, TAPI_CURRENT_VERSION}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        SetUpCall(version);
        EXPECT_EQ(TSPI_lineMonitorMedia(handle_, LINEMEDIAMODE_G3FAX), LINEERR_INVALMEDIAMODE);
        ASSERT_EQ(TSPI_lineMonitorMedia(handle_, LINEMEDIAMODE_DATAMODEM), 0);
        EXPECT_EQ(call_->GetCallInfo().dwMonitorMediaModes, LINEMEDIAMODE_DATAMODEM);
        // A detection with the state change, UNKNOWN dropped; a mode not monitored is not told.
        call_->SetCallState(LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE,
                            LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_UNKNOWN);
        clock_.AdvanceMs(5);
        // Interactive voice is not monitored, so this detection adds no LINE_MONITORMEDIA.
        call_->OnMediaModeDetected(LINEMEDIAMODE_INTERACTIVEVOICE);
        const auto media = LineEvents(LINE_MONITORMEDIA);
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media[0].call, kMediaCall);
        EXPECT_EQ(media[0].param1, LINEMEDIAMODE_DATAMODEM);
        EXPECT_EQ(media[0].param2, 0u);
        EXPECT_EQ(media[0].param3, kStartTick);

        const LINEMONITORTONE busy{0xB0, 500, 480, 620, 0};
        ASSERT_EQ(call_->MonitorTones(0x11, &busy, 1), 0);
        // Reported at once, at start + 5. param1 is the tone's app-specific value and param2 its
        // list id.
        call_->OnToneDetected(0x11, 0xB0);
        // A tone that has to last: reported when its time has come.
        call_->AddToneEvent(clock_.TickCount() + 500, 0x11, 0xB1);
        clock_.AdvanceMs(499);
        RunTimerPass();
        EXPECT_EQ(LineEvents(LINE_MONITORTONE).size(), 1u);
        clock_.AdvanceMs(1);
        RunTimerPass();
        const auto tones = LineEvents(LINE_MONITORTONE);
        ASSERT_EQ(tones.size(), 2u);
        EXPECT_EQ(tones[0].param1, 0xB0u);
        EXPECT_EQ(tones[0].param2, 0x11u);
        EXPECT_EQ(tones[0].param3, kStartTick + 5);
        EXPECT_EQ(tones[1].param1, 0xB1u);
        EXPECT_EQ(tones[1].param3, kStartTick + 505);
        EXPECT_EQ(tones[1].call, kMediaCall);

        // Drops the test's reference before shutdown. The recorder and clock are then reset so the
        // next version starts from the start tick.
        call_.Reset();
        EXPECT_EQ(Shutdown(), 0);
        recorder_.Clear();
        clock_.SetTickCount(kStartTick);
    }
}

TEST_F(CallMediaTest, ToneListsAreAddedReplacedAndRemovedWithinTheLinesLimits) {
    SetUpCall();
    const LINEMONITORTONE tones[5] = {{1, 100, 440, 0, 0},
                                      {2, 100, 480, 620, 0},
                                      {3, 100, 350, 440, 480},
                                      {4, 0, 1, 0, 0},
                                      {5, 0, 1, 0, 0}};
    // Carries three non-zero frequencies, so it is refused once the limit drops to 2.
    const LINEMONITORTONE fourFrequencies[1] = {{9, 100, 1, 2, 3}};
    struct Row {
        const char* name;
        DWORD listId;
        const LINEMONITORTONE* tones;
        DWORD count;
        LONG result;
        // The order matters: a replaced list moves to the end.
        std::vector<std::pair<DWORD, std::size_t>> lists;  // id and tone count, in order
    };
    const Row rows[] = {
        {"a new list", 7, tones, 2, 0, {{7, 2}}},
        {"another list", 8, tones, 1, 0, {{7, 2}, {8, 1}}},
        {"the same id replaces its list", 7, tones, 3, 0, {{8, 1}, {7, 3}}},
        {"more tones than the line monitors", 9, tones, 5, LINEERR_INVALTONE, {{8, 1}, {7, 3}}},
        {"a tone count without tones ends nothing it does not know",
         9,
         nullptr,
         2,
         LINEERR_INVALTONELIST,
         {{8, 1}, {7, 3}}},
        {"an empty list ends its monitoring", 8, tones, 0, 0, {{7, 3}}},
        {"an empty list of an unknown id", 8, nullptr, 0, LINEERR_INVALTONELIST, {{7, 3}}},
        // The line monitors 3 frequencies per tone; a tone's zeros do not count.
        {"frequencies within the limit", 10, &tones[2], 1, 0, {{7, 3}, {10, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call_->MonitorTones(row.listId, row.tones, row.count), row.result);
        std::vector<std::pair<DWORD, std::size_t>> lists;
        for (const MonitoredToneList& list : call_->GetMonitoredTones()) {
            lists.emplace_back(list.toneListId, list.tones.size());
        }
        EXPECT_EQ(lists, row.lists);
    }
    // At a limit of 2, any tone with three non-zero frequencies is refused.
    FullLine()->ChangeLineDevCaps([](LINEDEVCAPS& caps) { caps.dwMonitorToneMaxNumFreq = 2; });
    EXPECT_EQ(call_->MonitorTones(11, &tones[2], 1), LINEERR_INVALTONE);
    EXPECT_EQ(call_->MonitorTones(11, fourFrequencies, 1), LINEERR_INVALTONE);
    // A limit of 0 means the line monitors no tones, so the request is unavailable rather than
    // invalid.
    FullLine()->ChangeLineDevCaps([](LINEDEVCAPS& caps) { caps.dwMonitorToneMaxNumFreq = 0; });
    EXPECT_EQ(call_->MonitorTones(11, tones, 1), LINEERR_OPERATIONUNAVAIL);
}

// Media-control actions are driven three ways: by detected media modes, by timed events, and by
// call states.
TEST_F(CallMediaTest, MediaControlRunsActionsForDetectedModesOverTimeAndForCallStates) {
    SetUpCall();
    const LINEMEDIACONTROLMEDIA media[] = {
        {LINEMEDIAMODE_DATAMODEM, 0, LINEMEDIACONTROL_START},
        {LINEMEDIAMODE_DATAMODEM, 2000, LINEMEDIACONTROL_PAUSE},
        {LINEMEDIAMODE_G3FAX, 0, LINEMEDIACONTROL_RESET},
    };
    const LINEMEDIACONTROLCALLSTATE states[] = {
        {LINECALLSTATE_ONHOLD | LINECALLSTATE_CONNECTED, LINEMEDIACONTROL_VOLUMEUP},
        {LINECALLSTATE_DIALING, LINEMEDIACONTROL_VOLUMEDOWN},
    };
    // The record arrives as a completed lineSetMediaControl request of the call.
    RefPtr<MediaControlInfo> record = MediaControlInfo::Make({}, media, {}, states);
    auto* request = new RTSetMediaControl(Line(), nullptr, call_.Get(),
                                          RefPtr<MediaControlInfo>::Share(record.Get()));
    // Completing the request with 0 installs the record on the call. The test then releases the
    // reference it took with new.
    Line()->CompleteRequest(request, 0, true, false);
    request->Release();
    EXPECT_EQ(call_->GetMediaControlInfo().Get(), record.Get());

    // DATAMODEM runs START at once and queues PAUSE as a timed event 2000 ms later.
    call_->OnMediaModeDetected(LINEMEDIAMODE_DATAMODEM);
    EXPECT_EQ(Actions(), std::vector<DWORD>{LINEMEDIACONTROL_START});
    ASSERT_EQ(call_->GetTimedEvents().size(), 1u);
    // At 1999 ms PAUSE has not run; the next millisecond runs it.
    clock_.AdvanceMs(1999);
    RunTimerPass();
    EXPECT_EQ(Actions().size(), 1u);
    clock_.AdvanceMs(1);
    RunTimerPass();
    EXPECT_EQ(Actions(), (std::vector<DWORD>{LINEMEDIACONTROL_START, LINEMEDIACONTROL_PAUSE}));

    // A timed action waits for its mode: another detected mode takes it away.
    call_->OnMediaModeDetected(LINEMEDIAMODE_DATAMODEM);
    call_->OnMediaModeDetected(LINEMEDIAMODE_G3FAX);
    EXPECT_TRUE(call_->GetTimedEvents().empty());
    clock_.AdvanceMs(5000);
    RunTimerPass();
    EXPECT_EQ(Actions(), (std::vector<DWORD>{LINEMEDIACONTROL_START, LINEMEDIACONTROL_PAUSE,
                                             LINEMEDIACONTROL_START, LINEMEDIACONTROL_RESET}));

    // Call-state actions run for a state the call is asked about but does not have.
    const std::size_t before = Actions().size();
    // ONHOLD matches the first entry's mask and DIALING the second. CONNECTED also matches the
    // first, but it is the call's current state, so it runs nothing.
    call_->RecalcCallFeatures(LINECALLSTATE_CONNECTED);  // its own state: nothing
    call_->RecalcCallFeatures(LINECALLSTATE_ONHOLD);
    call_->RecalcCallFeatures(LINECALLSTATE_DIALING);
    const std::vector<DWORD> actions = Actions();
    EXPECT_EQ(
        std::vector<DWORD>(actions.begin() + static_cast<std::ptrdiff_t>(before), actions.end()),
        (std::vector<DWORD>{LINEMEDIACONTROL_VOLUMEUP, LINEMEDIACONTROL_VOLUMEDOWN}));
}

// Going IDLE clears monitored modes, tones, the gathering, the media-control record and timed
// actions, while a pending tone event survives.
TEST_F(CallMediaTest, AnIdleCallForgetsItsMediaWorkButItsToneEvents) {
    SetUpCall();
    ASSERT_EQ(call_->MonitorMedia(LINEMEDIAMODE_DATAMODEM), 0);
    ASSERT_EQ(call_->MonitorDigits(LINEDIGITMODE_DTMF), 0);
    const LINEMONITORTONE tone{1, 100, 440, 0, 0};
    ASSERT_EQ(call_->MonitorTones(3, &tone, 1), 0);
    std::u16string buffer(4, u'\0');
    ASSERT_EQ(call_->GatherDigits(9, LINEDIGITMODE_DTMF, buffer.data(), 4, u"#", 0, 0), 0);
    RefPtr<MediaControlInfo> record = MediaControlInfo::Make({}, {}, {}, {});
    call_->SetMediaControlInfo(record.Get());
    // Two references: the test's and the call's.
    EXPECT_EQ(record->RefCount(), 2);
    call_->AddTimedEvent(clock_.TickCount() + 100, LINEMEDIACONTROL_PAUSE, 0);
    call_->AddToneEvent(clock_.TickCount() + 100, 3, 0x77);
    // Baseline, so that the idle transition can be shown to send no LINE_CALLINFO for the cleared
    // modes.
    const std::size_t callInfoEvents = LineEvents(LINE_CALLINFO).size();

    call_->SetCallState(LINECALLSTATE_IDLE);

    const LINECALLINFO info = call_->GetCallInfo();
    EXPECT_EQ(info.dwMonitorMediaModes, 0u);
    EXPECT_EQ(info.dwMonitorDigitModes, 0u);
    EXPECT_EQ(LineEvents(LINE_CALLINFO).size(), callInfoEvents);  // told nothing of that
    EXPECT_TRUE(call_->GetMonitoredTones().empty());
    EXPECT_FALSE(call_->IsGatheringDigits());
    // The gathering is dropped without any LINE_GATHERDIGITS being sent.
    EXPECT_TRUE(LineEvents(LINE_GATHERDIGITS).empty());
    EXPECT_EQ(call_->GetMediaControlInfo().Get(), nullptr);
    // Back to one reference: the call released the record.
    EXPECT_EQ(record->RefCount(), 1);
    const std::vector<TimedEvent> left = call_->GetTimedEvents();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, TimedEvent::kToneDetected);
    // The surviving tone event still fires when due, while the removed PAUSE action never runs.
    clock_.AdvanceMs(100);
    RunTimerPass();
    EXPECT_EQ(LineEvents(LINE_MONITORTONE).size(), 1u);
    EXPECT_TRUE(FullLine()->MediaControlActions().empty());
}

}  // namespace
}  // namespace vxtest
