// The call's digit and tone operations: gathering digits into TAPI's buffer, and generating
// digits and tones through requests of the framework's own.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "framework/CServiceProvider.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "framework/TapiEntryList.h"
#include "platform/Clock.h"
#include "tapi/Tapi.h"

namespace {

// These are the allowed termination digits. Pulse mode allows only 0-9, while DTMF also allows
// A-D, * and #.
constexpr std::u16string_view kPulseDigits = u"0123456789";
constexpr std::u16string_view kDtmfDigits = u"0123456789ABCD*#";

// Empty text passes, so giving no termination digits satisfies either mode. For example, u"12#"
// passes the DTMF set but fails the pulse set.
bool AllIn(std::u16string_view text, std::u16string_view allowed) {
    return std::all_of(text.begin(), text.end(),
                       [allowed](char16_t c) { return allowed.find(c) != allowed.npos; });
}

// A zero timeout is always accepted. Any other timeout must lie within the line's [min, max]
// range. For example, with min 100 and max 5000, a timeout of 50 is refused and 0 passes. With
// zeroed caps, only 0 passes.
bool WithinTimeouts(DWORD timeout, const LINEDEVCAPS& caps) {
    return timeout == 0 ||
           (timeout >= caps.dwGatherDigitsMinTimeout && timeout <= caps.dwGatherDigitsMaxTimeout);
}

}  // namespace

// ---- Gathering -------------------------------------------------------------------------------

LONG CTSPICallAppearance::GatherDigits(DWORD endToEndId, DWORD digitModes, char16_t* buffer,
                                       DWORD digitCount, const char16_t* terminationDigits,
                                       DWORD firstDigitTimeout, DWORD interDigitTimeout) {
    // A null buffer is handled before any validation. It ends the current gathering with
    // LINEGATHERTERM_CANCEL, if there is one, and still returns 0.
    if ((GetCallFeatures() & LINECALLFEATURE_GATHERDIGITS) == 0) return LINEERR_OPERATIONUNAVAIL;
    if (buffer == nullptr) {
        CompleteDigitGather(LINEGATHERTERM_CANCEL);
        return 0;
    }
    // Nothing could be gathered into a buffer of no digits.
    if (digitCount == 0) return LINEERR_INVALPARAM;
    // Without a line the caps are all zero. In that case any nonzero timeout and any digit mode
    // bit are refused below.
    const LINEDEVCAPS caps = line_ != nullptr ? line_->GetLineDevCaps() : LINEDEVCAPS{};
    if (!WithinTimeouts(firstDigitTimeout, caps) || !WithinTimeouts(interDigitTimeout, caps)) {
        return LINEERR_INVALTIMEOUT;
    }
    // Every requested mode bit must be one of the line's monitor digit modes.
    if ((digitModes & ~caps.dwMonitorDigitModes) != 0) return LINEERR_INVALDIGITMODE;
    const std::u16string termination =
        terminationDigits != nullptr ? std::u16string(terminationDigits) : std::u16string();
    // When both pulse and DTMF are requested, the termination digits must pass both checks, which
    // leaves only 0-9.
    if ((digitModes & LINEDIGITMODE_PULSE) != 0 && !AllIn(termination, kPulseDigits)) {
        return LINEERR_INVALDIGITS;
    }
    if ((digitModes & LINEDIGITMODE_DTMF) != 0 && !AllIn(termination, kDtmfDigits)) {
        return LINEERR_INVALDIGITS;
    }
    auto record = std::make_unique<GatherDigitsInfo>();
    record->endToEndId = endToEndId;
    record->digitModes = digitModes;
    record->firstDigitTimeout = firstDigitTimeout;
    record->interDigitTimeout = interDigitTimeout;
    record->startTick = platform::GetTickCount();
    record->buffer = std::span<char16_t>(buffer, digitCount);
    record->terminationDigits = termination;
    std::unique_ptr<GatherDigitsInfo> replaced;  // freed without telling TAPI, after the lock
    {
        const ObjectLockGuard guard(this);
        // The serial marks this gathering so that EndDigitGather can tell it apart from any
        // gathering that later replaces it.
        record->serial = ++lastGatherSerial_;
        replaced = std::exchange(gather_, std::move(record));
        // The timed-work state is updated while the lock is still held, so it reflects the record
        // just installed.
        UpdateTimedWorkLockHeld();
    }
    if (CServiceProvider* provider = GetSP()) provider->AddCallToTimerList(this);
    return 0;
}

// The serial is read under the object lock, but the gathering is ended outside it. Between the two
// steps a new gathering may replace this one; EndDigitGather's serial check then leaves the newer
// one untouched. A pending value of 0 means there was nothing to end.
void CTSPICallAppearance::CompleteDigitGather(DWORD reason) {
    std::uint64_t pending = 0;
    {
        const ObjectLockGuard guard(this);
        if (gather_ != nullptr) pending = gather_->serial;
    }
    if (pending != 0) EndDigitGather(pending, reason);
}

void CTSPICallAppearance::EndDigitGather(std::uint64_t serial, DWORD reason) {
    // Under the state-change mutex: an IDLE state takes the gathering away whole, so TAPI hears
    // of its end before the IDLE state or not at all.
    const std::lock_guard serialise(stateChange_);
    // The mutex is taken before the object lock. The ended record is kept alive until the event
    // below has used its end-to-end ID.
    std::unique_ptr<GatherDigitsInfo> ended;
    {
        const ObjectLockGuard guard(this);
        // Another thread ended it first, or a new gathering replaced it: nothing to report.
        if (gather_ == nullptr || gather_->serial != serial || GetCallHandle() == nullptr) {
            return;
        }
        ended = std::move(gather_);
        UpdateTimedWorkLockHeld();
        // The digits read as a text when room is left after them.
        if (ended->digitsReceived < ended->buffer.size()) ended->buffer[ended->digitsReceived] = 0;
    }
    // The event is sent after the object lock is released but still under the state-change mutex.
    // It carries the reason, the end-to-end ID and the current tick count.
    SendLineEvent(LINE_GATHERDIGITS, reason, ended->endToEndId, platform::GetTickCount());
}

bool CTSPICallAppearance::IsGatheringDigits() {
    const ObjectLockGuard guard(this);
    return gather_ != nullptr;
}

// ---- Generating ------------------------------------------------------------------------------

void CTSPICallAppearance::CancelQueued(RequestType type) {
    // Any queued request of the given type for this call is completed with kQueueClosedResult.
    // Without a line, nothing is cancelled.
    if (line_ == nullptr) return;
    line_->CompleteMatchingRequests(this, static_cast<std::int32_t>(type),
                                    CTSPIConnection::kQueueClosedResult, false, nullptr);
}

LONG CTSPICallAppearance::GenerateDigits(DWORD endToEndId, DWORD digitMode, const char16_t* digits,
                                         DWORD duration) {
    if ((GetCallFeatures() & LINECALLFEATURE_GENERATEDIGITS) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const LINEDEVCAPS caps = line_ != nullptr ? line_->GetLineDevCaps() : LINEDEVCAPS{};
    if ((digitMode & ~caps.dwGenerateDigitModes) != 0) return LINEERR_INVALDIGITMODE;
    // A combined pulse-and-DTMF mask can pass the caps check above, but it is refused here because
    // exactly one mode is required.
    if (digitMode != LINEDIGITMODE_PULSE && digitMode != LINEDIGITMODE_DTMF) {
        return LINEERR_INVALPARAM;
    }
    const DWORD shortest = caps.MinDialParams.dwDigitDuration;
    // Taking the max keeps the bounds ordered, as std::clamp requires. For example, with min 50
    // and max 0, the range becomes [50, 50], so a duration of 200 becomes 50. With min 50 and max
    // 500, a duration of 0 becomes 50.
    const DWORD longest = std::max(shortest, caps.MaxDialParams.dwDigitDuration);
    duration = std::clamp(duration, shortest, longest);
    // A new generation cancels the previous one (LINE_GENERATE CANCEL through its undo).
    CancelQueued(RequestType::kGenerateDigits);
    return QueueCallRequest(
        MakeRefPtr<RTGenerateDigits>(line_, this, endToEndId, digitMode, digits, duration), 0);
}

LONG CTSPICallAppearance::GenerateTone(DWORD endToEndId, DWORD toneMode, DWORD duration,
                                       DWORD count, const LINEGENERATETONE* tones) {
    if ((GetCallFeatures() & LINECALLFEATURE_GENERATETONE) == 0) return LINEERR_OPERATIONUNAVAIL;
    const LINEDEVCAPS caps = line_ != nullptr ? line_->GetLineDevCaps() : LINEDEVCAPS{};
    if ((toneMode & ~caps.dwGenerateToneModes) != 0) return LINEERR_INVALTONEMODE;
    std::optional<std::vector<LINEGENERATETONE>> copy =
        CopyTapiEntries<LINEGENERATETONE>(tones, count, caps.dwGenerateToneMaxNumFreq);
    // An empty optional from the copy means the tone list was refused. The vector that is copied
    // is moved into the request, so the request does not point into the caller's array.
    if (!copy) return LINEERR_INVALTONE;
    CancelQueued(RequestType::kGenerateTone);
    return QueueCallRequest(
        MakeRefPtr<RTGenerateTone>(line_, this, endToEndId, toneMode, duration, std::move(*copy)), 0);
}
