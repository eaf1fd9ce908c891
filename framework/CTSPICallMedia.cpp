// The call's media work: media and digit monitoring, monitored tone lists, media detection and
// the media-control actions it drives, timed events and the call's timer pass.
//
// Locks (docs/DESIGN.md): the call's own lock only around reads and stores of these records;
// every LINE_ event and the line's OnMediaControl run after it has been released.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "framework/CServiceProvider.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ObjectLockGuard.h"
#include "framework/TapiEntryList.h"
#include "platform/Clock.h"
#include "tapi/Tapi.h"

namespace {

// One info-change flag serves both setters below, so a change to the media modes and a change to
// the digit modes are reported to TAPI the same way.
constexpr DWORD kMonitorModesChanged = LINECALLINFOSTATE_MONITORMODES;

// Whether the 32-bit tick `now` has reached `due`, across the tick's wrap (due ticks lie less
// than 2^31 ms ahead).
bool Reached(DWORD now, DWORD due) { return static_cast<LONG>(now - due) >= 0; }

// Whether more than `timeout` ms have passed since `start`, across the tick's wrap.
bool Expired(DWORD now, DWORD start, DWORD timeout) { return now - start > timeout; }

// How many of a tone's three frequencies are set.
DWORD FrequencyCount(const LINEMONITORTONE& tone) {
    // A zero frequency counts as unset: frequencies 440, 0 and 350 give 2.
    return (tone.dwFrequency1 != 0 ? 1u : 0u) + (tone.dwFrequency2 != 0 ? 1u : 0u) +
           (tone.dwFrequency3 != 0 ? 1u : 0u);
}

}  // namespace

// ---- Monitoring ------------------------------------------------------------------------------

LONG CTSPICallAppearance::MonitorMedia(DWORD mediaModes) {
    // The feature check comes first. The requested modes must then all be in the line's caps: caps
    // 0x6 and a request of 0x5 leave 0x1 outside, which gives LINEERR_INVALMEDIAMODE. With no line
    // the caps are 0, so only a zero mask passes, and that turns monitoring off.
    if ((GetCallFeatures() & LINECALLFEATURE_MONITORMEDIA) == 0) return LINEERR_OPERATIONUNAVAIL;
    const DWORD lineModes = line_ != nullptr ? line_->GetLineDevCaps().dwMediaModes : 0;
    if ((mediaModes & ~lineModes) != 0) return LINEERR_INVALMEDIAMODE;
    SetMonitorMediaModes(mediaModes);
    return 0;
}

LONG CTSPICallAppearance::MonitorDigits(DWORD digitModes) {
    if ((GetCallFeatures() & LINECALLFEATURE_MONITORDIGITS) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // The digit modes are checked against the line's caps in the same way as the media modes. With
    // no line, only zero passes.
    const DWORD lineModes = line_ != nullptr ? line_->GetLineDevCaps().dwMonitorDigitModes : 0;
    if ((digitModes & ~lineModes) != 0) return LINEERR_INVALDIGITMODE;
    SetMonitorDigitModes(digitModes);
    return 0;
}

void CTSPICallAppearance::SetMonitorMediaModes(DWORD modes) {
    {
        const ObjectLockGuard guard(this);
        // An unchanged value returns here under the lock, so TAPI hears nothing. A changed value
        // is reported only after the guard's scope has ended.
        if (callInfo_.dwMonitorMediaModes == modes) return;
        callInfo_.dwMonitorMediaModes = modes;
    }
    OnCallInfoChange(kMonitorModesChanged);
}

void CTSPICallAppearance::SetMonitorDigitModes(DWORD modes) {
    {
        const ObjectLockGuard guard(this);
        if (callInfo_.dwMonitorDigitModes == modes) return;
        callInfo_.dwMonitorDigitModes = modes;
    }
    OnCallInfoChange(kMonitorModesChanged);
}

LONG CTSPICallAppearance::MonitorTones(DWORD toneListId, const LINEMONITORTONE* tones,
                                       DWORD count) {
    // The caps are copied once and used for every check. With no line they are zero, so
    // dwMonitorToneMaxNumFreq is 0 and the call returns LINEERR_OPERATIONUNAVAIL.
    const LINEDEVCAPS caps = line_ != nullptr ? line_->GetLineDevCaps() : LINEDEVCAPS{};
    if ((GetCallFeatures() & LINECALLFEATURE_MONITORTONES) == 0 ||
        caps.dwMonitorToneMaxNumFreq == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const auto sameId = [toneListId](const MonitoredToneList& list) {
        return list.toneListId == toneListId;
    };
    // A null or empty tone array removes the list with this id. An id that is not listed gives
    // LINEERR_INVALTONELIST.
    if (tones == nullptr || count == 0) {
        const ObjectLockGuard guard(this);
        const auto found = std::find_if(toneLists_.begin(), toneLists_.end(), sameId);
        if (found == toneLists_.end()) return LINEERR_INVALTONELIST;
        toneLists_.erase(found);
        return 0;
    }
    std::optional<std::vector<LINEMONITORTONE>> copy =
        CopyTapiEntries<LINEMONITORTONE>(tones, count, caps.dwMonitorToneMaxNumEntries);
    // The copy, limited by dwMonitorToneMaxNumEntries, is made before the lock is taken. An empty
    // result rejects the whole request and leaves any existing list untouched.
    if (!copy) return LINEERR_INVALTONE;
    // Each tone is checked on its own: with a cap of 2, one tone that sets all three frequencies
    // rejects the list.
    const bool tooManyFrequencies = std::any_of(copy->begin(), copy->end(), [&](const auto& tone) {
        return FrequencyCount(tone) > caps.dwMonitorToneMaxNumFreq;
    });
    if (tooManyFrequencies) return LINEERR_INVALTONE;
    const ObjectLockGuard guard(this);
    // An existing list with the same id is replaced rather than duplicated. The new list goes to
    // the end of toneLists_.
    std::erase_if(toneLists_, sameId);
    toneLists_.push_back(MonitoredToneList{toneListId, std::move(*copy)});
    return 0;
}

std::vector<MonitoredToneList> CTSPICallAppearance::GetMonitoredTones() {
    const ObjectLockGuard guard(this);
    // The list is returned as a copy, so a caller can read it without the call's lock.
    return toneLists_;
}

// ---- What the provider detects ---------------------------------------------------------------

void CTSPICallAppearance::OnMediaModeDetected(DWORD mediaMode) {
    // A call with no handle ignores detections.
    if (GetCallHandle() == nullptr) return;
    // Serialised with the call's state changes (SetCallState calls this holding it already).
    const std::lock_guard serialise(stateChange_);
    // The UNKNOWN bit is dropped from both the report and the matching below.
    const DWORD modes = mediaMode & ~LINEMEDIAMODE_UNKNOWN;
    const DWORD now = platform::GetTickCount();
    bool monitored = false;
    std::vector<DWORD> actionsNow;
    bool timed = false;
    {
        const ObjectLockGuard guard(this);
        const DWORD monitoring = callInfo_.dwMonitorMediaModes;
        // Every detected mode must be monitored for TAPI to hear of it. A monitoring mask of 0
        // means nothing is reported.
        monitored = monitoring != 0 && (monitoring & modes) == modes;
        if (mediaControl_) {
            // A media-control action waiting for a media mode that is no longer there goes.
            std::erase_if(timedEvents_, [modes](const TimedEvent& event) {
                return event.type == TimedEvent::kMediaControl && (event.value2 & modes) == 0;
            });
            // Each media entry that shares a mode with the detection acts on it. A zero duration
            // queues the action to run as soon as the lock is released. Otherwise the action
            // becomes a timed event: now 1000 and duration 500 give a due tick of 1500.
            for (const LINEMEDIACONTROLMEDIA& entry : mediaControl_->media) {
                if ((entry.dwMediaModes & modes) == 0) continue;
                if (entry.dwDuration == 0) {
                    actionsNow.push_back(entry.dwMediaControl);
                    continue;
                }
                timedEvents_.push_back(TimedEvent{TimedEvent::kMediaControl, now + entry.dwDuration,
                                                  entry.dwMediaControl, entry.dwMediaModes});
                timed = true;
            }
            // This refreshes the timed-work flag that OnTimer's result depends on.
            UpdateTimedWorkLockHeld();
        }
    }
    if (monitored) SendLineEvent(LINE_MONITORMEDIA, modes, 0, now);
    for (const DWORD action : actionsNow) OnMediaControl(action);
    if (timed) {
        // The call joins the provider's timer list only when an event was scheduled.
        if (CServiceProvider* provider = GetSP()) provider->AddCallToTimerList(this);
    }
}

void CTSPICallAppearance::OnToneDetected(DWORD toneListId, DWORD appSpecific) {
    // With no line, the tone goes unreported.
    if (line_ == nullptr) return;
    SendLineEvent(LINE_MONITORTONE, appSpecific, toneListId, platform::GetTickCount());
}

void CTSPICallAppearance::OnDigitDetected(char16_t digit, DWORD digitMode) {
    // Serialised with the call's state changes: TAPI hears of a digit before the call's IDLE
    // state or not at all.
    const std::lock_guard serialise(stateChange_);
    bool monitored = false;
    std::uint64_t ended = 0;
    DWORD reason = 0;
    const DWORD now = platform::GetTickCount();
    {
        const ObjectLockGuard guard(this);
        // Monitoring and gathering are independent: one digit can be both reported and stored.
        monitored = (callInfo_.dwMonitorDigitModes & digitMode) != 0;
        GatherDigitsInfo* gather = gather_.get();
        if (gather != nullptr && (gather->digitModes & digitMode) != 0 &&
            gather->digitsReceived < gather->buffer.size()) {
            gather->buffer[gather->digitsReceived++] = digit;
            // startTick restarts here, so OnTimer measures the inter-digit timeout from the latest
            // digit.
            gather->startTick = now;
            // A termination digit wins over a full buffer. With a four-digit buffer, a '#'
            // arriving fourth and listed as a termination digit ends the gather with
            // LINEGATHERTERM_TERMDIGIT.
            if (gather->terminationDigits.find(digit) != std::u16string::npos) {
                reason = LINEGATHERTERM_TERMDIGIT;
            } else if (gather->digitsReceived == gather->buffer.size()) {
                reason = LINEGATHERTERM_BUFFERFULL;
            }
            // Only the serial is kept. EndDigitGather gets it after the lock is released.
            if (reason != 0) ended = gather->serial;
        }
    }
    if (monitored) SendLineEvent(LINE_MONITORDIGITS, digit, digitMode, now);
    if (ended != 0) EndDigitGather(ended, reason);
}

// ---- The IDLE clean-up -----------------------------------------------------------------------

void CTSPICallAppearance::ForgetMediaWorkOnIdle() {
    // Both holders are declared before the guard, so the gather and the media-control record they
    // take over are destroyed after the call's lock has been released.
    RefPtr<MediaControlInfo> record;
    std::unique_ptr<GatherDigitsInfo> gather;
    const ObjectLockGuard guard(this);
    callInfo_.dwMonitorDigitModes = 0;
    callInfo_.dwMonitorMediaModes = 0;
    toneLists_.clear();
    // Pending tone reports survive IDLE. Every media-control timed event is dropped.
    std::erase_if(timedEvents_,
                  [](const TimedEvent& event) { return event.type != TimedEvent::kToneDetected; });
    gather = std::move(gather_);  // TAPI is not told
    record = std::move(mediaControl_);
    UpdateTimedWorkLockHeld();
}

// ---- Timed events and the timer pass ---------------------------------------------------------

void CTSPICallAppearance::AddTimedEvent(DWORD dueTick, DWORD action, DWORD mediaModes) {
    AddTimedEventOfType(TimedEvent::kMediaControl, dueTick, action, mediaModes);
}

void CTSPICallAppearance::AddToneEvent(DWORD dueTick, DWORD toneListId, DWORD appSpecific) {
    AddTimedEventOfType(TimedEvent::kToneDetected, dueTick, toneListId, appSpecific);
}

// The event is appended unsorted, because OnTimer scans the whole list. Registering with the
// provider happens outside the call's lock.
void CTSPICallAppearance::AddTimedEventOfType(LONG type, DWORD dueTick, DWORD value1,
                                              DWORD value2) {
    {
        const ObjectLockGuard guard(this);
        timedEvents_.push_back(TimedEvent{type, dueTick, value1, value2});
        UpdateTimedWorkLockHeld();
    }
    if (CServiceProvider* provider = GetSP()) provider->AddCallToTimerList(this);
}

std::vector<TimedEvent> CTSPICallAppearance::GetTimedEvents() {
    const ObjectLockGuard guard(this);
    return timedEvents_;
}

void CTSPICallAppearance::UpdateTimedWorkLockHeld() {
    // The flag stays true while any timed event or a digit gather remains. Each change to either
    // must call this while holding the lock.
    timedWork_.store(!timedEvents_.empty() || gather_ != nullptr, std::memory_order_release);
}

bool CTSPICallAppearance::OnTimer() {
    // Only tried, like the call's lock: a call busy changing is ticked on the next pass.
    std::unique_lock serialise(stateChange_, std::try_to_lock);
    // A busy call reports false, the same answer it gives when work remains.
    if (!serialise.owns_lock()) return false;
    ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
    // The lock is tried with zero wait, so the timer pass never blocks on a call.
    if (!guard.Lock(0)) return false;
    const DWORD now = platform::GetTickCount();
    std::uint64_t timedOut = 0;
    DWORD reason = 0;
    if (const GatherDigitsInfo* gather = gather_.get()) {
        // The first-digit timeout applies only before any digit has arrived, and a timeout of 0
        // disables it. For example, start 1000, timeout 5000 and now 6001 give 5001, which ends
        // the gather with LINEGATHERTERM_FIRSTTIMEOUT.
        if (gather->digitsReceived == 0 && gather->firstDigitTimeout != 0 &&
            Expired(now, gather->startTick, gather->firstDigitTimeout)) {
            reason = LINEGATHERTERM_FIRSTTIMEOUT;
        } else if (gather->digitsReceived != 0 && gather->interDigitTimeout != 0 &&
                   Expired(now, gather->startTick, gather->interDigitTimeout)) {
            reason = LINEGATHERTERM_INTERTIMEOUT;
        }
        if (reason != 0) timedOut = gather->serial;
    }
    std::vector<TimedEvent> due;
    // Due events move to the front in their original order. With due ticks 100, 300 and 200 at now
    // 250, the events due at 100 and 200 fire in that order and the one due at 300 stays.
    const auto firstStaying = std::stable_partition(
        timedEvents_.begin(), timedEvents_.end(),
        [now](const TimedEvent& event) { return Reached(now, event.dueTick); });
    std::move(timedEvents_.begin(), firstStaying, std::back_inserter(due));
    timedEvents_.erase(timedEvents_.begin(), firstStaying);
    UpdateTimedWorkLockHeld();
    // The lock is released before any event fires, because those events reach the line and TAPI.
    guard.Unlock();

    if (timedOut != 0) EndDigitGather(timedOut, reason);
    for (const TimedEvent& event : due) {
        if (event.type == TimedEvent::kToneDetected) {
            OnToneDetected(event.value1, event.value2);
        } else {
            OnMediaControl(event.value1);
        }
    }
    // The result is true only when no timed work is left after this pass.
    return !HasTimedWork();
}
