// Digits on a call: gathering into TAPI's buffer with each way it ends (buffer full, termination
// digit, first-digit and inter-digit time-outs on the injected clock, cancel), generating digits
// and tones, and monitoring digits, with the LINE_ events TAPI hears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/framework/FullCallFixture.h"

namespace vxtest {
namespace {

// TAPI's handle for the connected call. Every LINE_GATHERDIGITS and LINE_GENERATE assertion
// compares the event's call against it.
const HTAPICALL kDigitsCall = reinterpret_cast<HTAPICALL>(0xD200);

// Each test starts the provider, opens the line and holds one connected call that TAPI knows by
// kDigitsCall. The rows of a table test all run on that same call.
class CallDigitsTest : public FullCallTest {
public:
    void SetUp() override {
        StartAndOpen();
        call_ = ConnectedCall(kDigitsCall);
    }
    // Returns every LINE_GATHERDIGITS event recorded so far, including those of earlier rows.
    // Callers therefore compare sizes before and after a gathering rather than testing for
    // emptiness.
    std::vector<tapi::HostEvent> Gathered() const { return LineEvents(LINE_GATHERDIGITS); }
    // The request of `type` that the line holds for this call. The tests ASSERT_TRUE on the result
    // before using it, so it may come back empty when nothing is queued.
    RefPtr<CTSPIRequest> Queued(RequestType type) { return Line()->FindRequest(call_.Get(), type); }

    RefPtr<CTSPICallAppearance> call_;
};

// One step of a gathering: a digit arrives, or time passes and the timer runs.
struct Step {
    // Within a step the digit is delivered first, then the clock is advanced and the timer runs. A
    // step can carry both, though the tables only use one of them at a time.
    char16_t digit;  // 0: no digit, only time
    DWORD advanceMs;
};

// Each row starts a new gathering on the same call, with a larger end-to-end id, and drives it to
// exactly one end.
TEST_F(CallDigitsTest, AGatheringEndsEachWayWithItsReasonAndTheDigitsInTapisBuffer) {
    struct Row {
        const char* name;
        DWORD digitCount;
        const char16_t* termination;
        DWORD firstTimeout;
        DWORD interTimeout;
        std::vector<Step> steps;
        DWORD reason;
        // The time-out rows also show that a time-out fires only once the elapsed time passes its
        // limit. In the first-digit row, 1000 ms on a 1000 ms limit ends nothing; the extra 1 ms
        // ends it. In the inter-digit row, 900 ms stays under the first 1000; '7' arrives; 1500 ms
        // stays under 2000; '8' restarts the count; exactly 2000 ms ends nothing; 1 ms more ends
        // it.
        std::u16string buffer;  // what TAPI's buffer holds afterwards, up to its size
    };
    // Expected buffers show what the gathering writes: digits including the termination digit,
    // then one zero if room is left. The test's 0xFFFF fill shows up in every slot never written.
    // "123" fills all three slots, so no zero fits.
    const Row rows[] = {
        {"buffer full",
         3,
         u"#",
         0,
         0,
         {{u'1', 0}, {u'2', 0}, {u'3', 0}},
         LINEGATHERTERM_BUFFERFULL,
         u"123"},
        {"termination digit",
         5,
         u"#*",
         0,
         0,
         {{u'4', 0}, {u'#', 0}},
         LINEGATHERTERM_TERMDIGIT,
         std::u16string(u"4#\0\xFFFF\xFFFF", 5)},
        {"first-digit time-out",
         5,
         u"#",
         1000,
         3000,
         {{0, 1000}, {0, 1}},
         LINEGATHERTERM_FIRSTTIMEOUT,
         std::u16string(u"\0\xFFFF\xFFFF\xFFFF\xFFFF", 5)},
        {"inter-digit time-out, counted from the latest digit",
         5,
         u"#",
         1000,
         2000,
         {{0, 900}, {u'7', 0}, {0, 1500}, {u'8', 0}, {0, 2000}, {0, 1}},
         LINEGATHERTERM_INTERTIMEOUT,
         std::u16string(u"78\0\xFFFF\xFFFF", 5)},
        {"cancel",
         5,
         u"#",
         0,
         0,
         {{u'9', 0}},
         LINEGATHERTERM_CANCEL,
         std::u16string(u"9\0\xFFFF\xFFFF\xFFFF", 5)},
    };
    // Incremented before each row, so the rows use 0x101 upward. param2 of the ending event then
    // tells which gathering ended.
    DWORD endToEndId = 0x100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++endToEndId;
        // Pre-filled with 0xFFFF so that the comparison at the end shows exactly which slots the
        // call wrote.
        std::u16string buffer(row.digitCount, u'\xFFFF');
        ASSERT_EQ(call_->GatherDigits(endToEndId, LINEDIGITMODE_DTMF, buffer.data(), row.digitCount,
                                      row.termination, row.firstTimeout, row.interTimeout),
                  0);
        // Earlier rows' events stay recorded; this count is the baseline for "exactly one more".
        const std::size_t before = Gathered().size();
        for (const Step& step : row.steps) {
            if (step.digit != 0) call_->OnDigitDetected(step.digit, LINEDIGITMODE_DTMF);
            if (step.advanceMs != 0) {
                clock_.AdvanceMs(step.advanceMs);
                // Time-outs are only checked when the timer runs, so advancing the clock alone
                // would end nothing.
                RunTimerPass();
            }
            // Nothing ends before the last step.
            if (&step != &row.steps.back()) {
                EXPECT_EQ(Gathered().size(), before);
            }
        }
        if (row.reason == LINEGATHERTERM_CANCEL) {
            // A new GatherDigits with a null buffer ends the running gathering with
            // LINEGATHERTERM_CANCEL, and the call itself returns 0.
            EXPECT_EQ(call_->GatherDigits(0, 0, nullptr, 0, nullptr, 0, 0), 0);
        }
        const auto gathered = Gathered();
        ASSERT_EQ(gathered.size(), before + 1);
        EXPECT_EQ(gathered.back().call, kDigitsCall);
        EXPECT_EQ(gathered.back().param1, row.reason);
        EXPECT_EQ(gathered.back().param2, endToEndId);
        // The event carries the tick at which the gathering ended, which is the current clock
        // since nothing advances after the last step.
        EXPECT_EQ(gathered.back().param3, clock_.TickCount());
        EXPECT_EQ(buffer, row.buffer);
        EXPECT_FALSE(call_->IsGatheringDigits());
        // Digits after the end go nowhere.
        call_->OnDigitDetected(u'5', LINEDIGITMODE_DTMF);
        EXPECT_EQ(buffer, row.buffer);
    }
    // Every gathering has ended: the timer lets the call go.
    RunTimerPass();
    EXPECT_EQ(provider_.GetLibraryTimer().TimedCallCount(), 0u);
}

// Every refused row must return its error and leave no gathering. The one accepted row leaves a
// gathering running.
TEST_F(CallDigitsTest, AGatheringIsRefusedOutsideTheLinesLimits) {
    // One buffer serves every row, since only the accepted row writes into it.
    std::u16string buffer(4, u'\0');
    struct Row {
        const char* name;
        DWORD modes;
        DWORD digitCount;
        const char16_t* termination;
        DWORD firstTimeout;
        DWORD interTimeout;
        LONG result;
    };
    const Row rows[] = {
        {"first time-out below the minimum", LINEDIGITMODE_DTMF, 4, u"", 499, 0,
         LINEERR_INVALTIMEOUT},
        {"inter time-out below the minimum", LINEDIGITMODE_DTMF, 4, u"", 0, 1,
         LINEERR_INVALTIMEOUT},
        {"a mode the line does not detect", LINEDIGITMODE_DTMFEND, 4, u"", 0, 0,
         LINEERR_INVALDIGITMODE},
        {"a pulse termination digit that is no number", LINEDIGITMODE_PULSE, 4, u"#", 0, 0,
         LINEERR_INVALDIGITS},
        {"a DTMF termination digit outside 0-9, A-D, * and #", LINEDIGITMODE_DTMF, 4, u"E", 0, 0,
         LINEERR_INVALDIGITS},
        {"a buffer of no digits", LINEDIGITMODE_DTMF, 0, u"", 0, 0, LINEERR_INVALPARAM},
        {"the minimum time-outs and every DTMF termination digit", LINEDIGITMODE_DTMF, 4,
         u"0123456789ABCD*#", 500, 500, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call_->GatherDigits(1, row.modes, buffer.data(), row.digitCount, row.termination,
                                      row.firstTimeout, row.interTimeout),
                  row.result);
        // A gathering is running exactly when the request was accepted.
        EXPECT_EQ(call_->IsGatheringDigits(), row.result == 0);
    }
    // A call without the feature (not connected) refuses before looking at anything.
    RefPtr<CTSPICallAppearance> offered = IncomingCall(reinterpret_cast<HTAPICALL>(0xD201));
    offered->SetCallState(LINECALLSTATE_OFFERING);
    EXPECT_EQ(offered->GatherDigits(1, LINEDIGITMODE_DTMF, buffer.data(), 4, u"", 0, 0),
              LINEERR_OPERATIONUNAVAIL);
}

TEST_F(CallDigitsTest, TimesAreMeasuredAsTickDifferencesAcrossTheWrap) {
    // The longest time-out the line allows: start + time-out does not fit in 32 bits, yet the
    // gathering waits for it.
    std::u16string buffer(2, u'\0');
    ASSERT_EQ(call_->GatherDigits(7, LINEDIGITMODE_DTMF, buffer.data(), 2, u"", 0xFFFFFF00u, 0), 0);
    // After 1 ms the elapsed time is far below the time-out when measured as a tick difference, so
    // no LINE_GATHERDIGITS may appear yet.
    clock_.AdvanceMs(1);
    RunTimerPass();
    EXPECT_TRUE(Gathered().empty());
    // A media-control action due 50 ms after the tick wraps waits for the wrap, then runs once.
    clock_.SetTickCount(0xFFFFFFCEu);
    call_->AddTimedEvent(clock_.TickCount() + 100, LINEMEDIACONTROL_PAUSE, 0);
    RunTimerPass();
    // After 99 ms the tick is 49 (0xFFFFFFCE + 99 wraps to 0x31), one short of due, so no action
    // yet.
    clock_.AdvanceMs(99);
    RunTimerPass();
    EXPECT_TRUE(FullLine()->MediaControlActions().empty());
    clock_.AdvanceMs(1);
    RunTimerPass();
    // A second pass at the same tick checks that the action was removed after running and does not
    // run again.
    RunTimerPass();
    ASSERT_EQ(FullLine()->MediaControlActions().size(), 1u);
    EXPECT_EQ(FullLine()->MediaControlActions()[0].second, LINEMEDIACONTROL_PAUSE);
    // The long gathering is still waiting even though the wrapped tick is now numerically small.
    EXPECT_TRUE(Gathered().empty());
    EXPECT_TRUE(call_->IsGatheringDigits());
}

TEST_F(CallDigitsTest, MonitoredDigitsAreReportedOnlyForTheModesAsked) {
    // DTMFEND is not a mode this line detects, so it is refused.
    EXPECT_EQ(call_->MonitorDigits(LINEDIGITMODE_DTMFEND), LINEERR_INVALDIGITMODE);
    EXPECT_EQ(call_->MonitorDigits(LINEDIGITMODE_DTMF), 0);
    // Asking again for the mode already set changes nothing. The count below shows that only the
    // first request sent LINECALLINFOSTATE_MONITORMODES.
    EXPECT_EQ(call_->MonitorDigits(LINEDIGITMODE_DTMF), 0);  // unchanged: no LINE_CALLINFO
    EXPECT_EQ(recorder_.Count([](const tapi::HostEvent& event) {
        return event.message == LINE_CALLINFO && event.param1 == LINECALLINFOSTATE_MONITORMODES;
    }),
              1u);
    call_->OnDigitDetected(u'5', LINEDIGITMODE_DTMF);
    // Pulse is not monitored, so only the two DTMF digits below are reported.
    call_->OnDigitDetected(u'6', LINEDIGITMODE_PULSE);
    clock_.AdvanceMs(10);
    call_->OnDigitDetected(u'#', LINEDIGITMODE_DTMF);
    const auto monitored = LineEvents(LINE_MONITORDIGITS);
    ASSERT_EQ(monitored.size(), 2u);
    EXPECT_EQ(monitored[0].param1, u'5');
    EXPECT_EQ(monitored[0].param2, LINEDIGITMODE_DTMF);
    // param3 is the tick at detection: '5' at the start tick, '#' 10 ms later.
    EXPECT_EQ(monitored[0].param3, kStartTick);
    EXPECT_EQ(monitored[1].param1, u'#');
    EXPECT_EQ(monitored[1].param3, kStartTick + 10);
    // A mode of 0 ends the monitoring, so the later '1' adds no event.
    EXPECT_EQ(call_->MonitorDigits(0), 0);  // stops
    call_->OnDigitDetected(u'1', LINEDIGITMODE_DTMF);
    EXPECT_EQ(LineEvents(LINE_MONITORDIGITS).size(), 2u);
}

TEST_F(CallDigitsTest, GeneratingEndsDoneOrCancelledByTheNextAndDurationsAreClamped) {
    struct Row {
        DWORD duration;
        DWORD clamped;
    };
    // Each duration is also the end-to-end id, so LINE_GENERATE's param2 tells the generations
    // apart. The rows show short durations raised to 50, 100 kept, and long durations lowered to
    // 500.
    for (const Row& row : {Row{10, 50}, Row{100, 100}, Row{9000, 500}}) {
        SCOPED_TRACE(row.duration);
        ASSERT_EQ(call_->GenerateDigits(row.duration, LINEDIGITMODE_PULSE, u"123", row.duration),
                  0);
        RefPtr<CTSPIRequest> queued = Queued(RequestType::kGenerateDigits);
        ASSERT_TRUE(queued);
        EXPECT_EQ(static_cast<RTGenerateDigits*>(queued.Get())->GetDuration(), row.clamped);
    }
    // Each new generation cancelled the one before; the last completes.
    Line()->CompleteRequest(Queued(RequestType::kGenerateDigits).Get(), 0);
    const auto generated = LineEvents(LINE_GENERATE);
    ASSERT_EQ(generated.size(), 3u);
    const std::vector<std::pair<DWORD, DWORD>> expected = {{LINEGENERATETERM_CANCEL, 10},
                                                           {LINEGENERATETERM_CANCEL, 100},
                                                           {LINEGENERATETERM_DONE, 9000}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(generated[i].call, kDigitsCall);
        EXPECT_EQ(generated[i].param1, expected[i].first);
        EXPECT_EQ(generated[i].param2, expected[i].second);
    }
    // Generation requests are the framework's own: TAPI never hears of them as completions.
    EXPECT_EQ(recorder_.Count(tapi::IsKind(tapi::CallbackKind::AsyncCompletion)), 0u);
}

TEST_F(CallDigitsTest, GeneratingIsRefusedOutsideTheLinesModesAndLimits) {
    // Four tones: the fourth exceeds the line's custom-tone limit, while three are accepted.
    const LINEGENERATETONE tones[4] = {
        {440, 100, 100, 50}, {480, 100, 100, 50}, {620, 0, 0, 0}, {1000, 0, 0, 0}};
    struct Row {
        const char* name;
        std::function<LONG()> request;
        LONG result;
    };
    const Row rows[] = {
        {"digits in a mode the line does not generate",
         [&] { return call_->GenerateDigits(1, LINEDIGITMODE_DTMFEND, u"1", 100); },
         LINEERR_INVALDIGITMODE},
        {"digits in no mode", [&] { return call_->GenerateDigits(1, 0, u"1", 100); },
         LINEERR_INVALPARAM},
        {"a tone mode the line does not generate",
         [&] { return call_->GenerateTone(1, LINETONEMODE_BUSY, 100, 0, nullptr); },
         LINEERR_INVALTONEMODE},
        {"more custom tones than the line allows",
         [&] { return call_->GenerateTone(1, LINETONEMODE_CUSTOM, 100, 4, tones); },
         LINEERR_INVALTONE},
        {"a tone count without tones",
         [&] { return call_->GenerateTone(1, LINETONEMODE_CUSTOM, 100, 2, nullptr); },
         LINEERR_INVALTONE},
        {"three custom tones",
         [&] { return call_->GenerateTone(1, LINETONEMODE_CUSTOM, 100, 3, tones); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.request(), row.result);
    }
    // Only the accepted three-tone request is queued, and it holds a copy of the tones with their
    // frequencies in order.
    RefPtr<CTSPIRequest> queued = Queued(RequestType::kGenerateTone);
    ASSERT_TRUE(queued);
    const auto& copied = static_cast<RTGenerateTone*>(queued.Get())->GetTones();
    ASSERT_EQ(copied.size(), 3u);
    for (std::size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i].dwFrequency, tones[i].dwFrequency);
    }
}

}  // namespace
}  // namespace vxtest
