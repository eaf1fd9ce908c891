// The phone's requests: each checks its feature bit and arguments, copies what TAPI passed and
// queues its request on the phone's own queue; and what a completed request changes.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIPhoneConnection.h"
#include "framework/PhoneHookSwitch.h"
#include "framework/RefPtr.h"
#include "framework/RequestPayloads.h"
#include "framework/TapiStructReader.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiResults.h"

using namespace phone_hookswitch;

namespace {

// The three per-device gain feature bits combined into one mask, so that SetGain tests all of them
// in a single HasFeature call; the volume and hook-switch masks below are built the same way.
constexpr DWORD kAnySetGain =
    PHONEFEATURE_SETGAINHANDSET | PHONEFEATURE_SETGAINSPEAKER | PHONEFEATURE_SETGAINHEADSET;
constexpr DWORD kAnySetVolume =
    PHONEFEATURE_SETVOLUMEHANDSET | PHONEFEATURE_SETVOLUMESPEAKER | PHONEFEATURE_SETVOLUMEHEADSET;
constexpr DWORD kAnySetHookSwitch = PHONEFEATURE_SETHOOKSWITCHHANDSET |
                                    PHONEFEATURE_SETHOOKSWITCHSPEAKER |
                                    PHONEFEATURE_SETHOOKSWITCHHEADSET;

// The button text of a checked PHONEBUTTONINFO copy; empty without one.
std::u16string ButtonText(const PHONEBUTTONINFO& info, std::size_t size) {
    // A zero text size returns at once, before any reader is opened over the copy.
    if (info.dwButtonTextSize == 0) return {};
    // The reader spans `size` bytes starting at the structure itself, so the text offset is read
    // relative to the start of the PHONEBUTTONINFO, with kMinimumSize passed as the fixed part.
    const auto reader =
        TapiStructReader::Open(std::span<const BYTE>(reinterpret_cast<const BYTE*>(&info), size),
                               PhoneButtonInfoCopy::kMinimumSize);
    if (!reader) return {};
    // A text whose offset or size does not fit inside the span yields no value, and the button
    // then gets empty text instead of failing the completion.
    return reader->WideText(info.dwButtonTextOffset, info.dwButtonTextSize).value_or(u"");
}

}  // namespace

// An accepted request is reported by returning its own request id, which the caller passes back to
// TAPI as the pending result; a queue refusal returns the caller's chosen error `refused` instead.
LONG CTSPIPhoneConnection::QueuePhoneRequest(RefPtr<CTSPIRequest> request, DRV_REQUESTID requestId,
                                             LONG refused) {
    return QueueRequest(std::move(request)) ? static_cast<LONG>(requestId) : refused;
}

LONG CTSPIPhoneConnection::SetButtonInfo(DRV_REQUESTID requestId, DWORD index,
                                         const PHONEBUTTONINFO* info) {
    if (!HasFeature(PHONEFEATURE_SETBUTTONINFO)) return PHONEERR_OPERATIONUNAVAIL;
    // The index must name an existing button that is not a dummy. The button's stored state
    // changes only later, in OnRequestComplete, after the request succeeds.
    const std::optional<PhoneButton> button = GetButtonInfo(index);
    if (!button || button->mode == PHONEBUTTONMODE_DUMMY) return PHONEERR_INVALBUTTONLAMPID;
    PhoneButtonInfoCopy copy;
    // The request keeps its own copy of what TAPI passed. A non-zero result from Make is returned
    // as it is, and nothing is queued.
    if (const LONG result = PhoneButtonInfoCopy::Make(info, copy); result != 0) return result;
    return QueuePhoneRequest(MakeRefPtr<RTSetButtonInfo>(this, requestId, index, std::move(copy)),
                             requestId, PHONEERR_OPERATIONUNAVAIL);
}

LONG CTSPIPhoneConnection::SetLampInfo(DRV_REQUESTID requestId, DWORD index, DWORD lampMode) {
    if (!HasFeature(PHONEFEATURE_SETLAMP)) return PHONEERR_OPERATIONUNAVAIL;
    const std::optional<PhoneButton> button = GetButtonInfo(index);
    // Only the lamp mode is checked here: a button whose own mode is dummy can still have its lamp
    // set.
    if (!button || button->lampMode == PHONELAMPMODE_DUMMY) return PHONEERR_INVALBUTTONLAMPID;
    // The order {index, lampMode} is what LampField::kLampId and kLampMode read back in
    // OnRequestComplete.
    return QueuePhoneRequest(MakeRefPtr<RTSetLampInfo>(this, nullptr, requestId, RTSetLampInfo::ValueArray{index, lampMode}),
                             requestId, PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetGain(DRV_REQUESTID requestId, DWORD hookSwitchDevices, DWORD gain) {
    if (!HasFeature(kAnySetGain)) return PHONEERR_OPERATIONUNAVAIL;
    // Every requested device bit must be one the phone has. For example, a phone with only a
    // handset rejects handset|speaker, because the speaker bit survives the mask. Zero devices
    // passes the check. The gain value itself is not range-checked.
    if ((hookSwitchDevices & ~HookSwitchDevices()) != 0) return PHONEERR_INVALHOOKSWITCHDEV;
    return QueuePhoneRequest(MakeRefPtr<RTSetGain>(this, nullptr, requestId, RTSetGain::ValueArray{hookSwitchDevices, gain}),
                             requestId, PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetVolume(DRV_REQUESTID requestId, DWORD hookSwitchDevices,
                                     DWORD volume) {
    if (!HasFeature(kAnySetVolume)) return PHONEERR_OPERATIONUNAVAIL;
    if ((hookSwitchDevices & ~HookSwitchDevices()) != 0) return PHONEERR_INVALHOOKSWITCHDEV;
    return QueuePhoneRequest(MakeRefPtr<RTSetVolume>(this, nullptr, requestId, RTSetVolume::ValueArray{hookSwitchDevices, volume}),
                             requestId, PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetHookSwitch(DRV_REQUESTID requestId, DWORD hookSwitchDevices,
                                         DWORD mode) {
    if (!HasFeature(kAnySetHookSwitch)) return PHONEERR_OPERATIONUNAVAIL;
    if ((hookSwitchDevices & ~HookSwitchDevices()) != 0) return PHONEERR_INVALHOOKSWITCHDEV;
    return QueuePhoneRequest(
        MakeRefPtr<RTSetHookswitch>(this, nullptr, requestId, RTSetHookswitch::ValueArray{hookSwitchDevices, mode}), requestId,
        PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetRing(DRV_REQUESTID requestId, DWORD ringMode, DWORD volume) {
    if (!HasFeature(PHONEFEATURE_SETRING)) return PHONEERR_OPERATIONUNAVAIL;
    // Ring modes are zero-based: with 3 modes, 0 to 2 pass and 3 is refused. With 0 modes, every
    // call is refused. The volume is not checked.
    if (ringMode >= GetPhoneCaps().dwNumRingModes) return PHONEERR_INVALRINGMODE;
    return QueuePhoneRequest(MakeRefPtr<RTSetRing>(this, nullptr, requestId, RTSetRing::ValueArray{ringMode, volume}), requestId,
                             PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetDisplay(DRV_REQUESTID requestId, DWORD row, DWORD column,
                                      const char16_t* text, DWORD size) {
    if (!HasFeature(PHONEFEATURE_SETDISPLAY)) return PHONEERR_OPERATIONUNAVAIL;
    const PHONECAPS caps = GetPhoneCaps();
    // Row and column are zero-based positions that must lie inside the display. A phone reporting
    // 0 rows or 0 columns refuses every call.
    if (row >= caps.dwDisplayNumRows || column >= caps.dwDisplayNumColumns) {
        return PHONEERR_INVALPARAM;
    }
    // A null text is queued as a zero-length block whatever `size` says. The value pair is stored
    // column first, then row.
    return QueuePhoneRequest(MakeRefPtr<RTSetDisplay>(this, nullptr, requestId, RTSetDisplay::ValueArray{column, row},
                                              RTSetDisplay::BlockArray{SIZEDDATA(text, text != nullptr ? size : 0)}),
                             requestId, PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::SetPhoneData(DRV_REQUESTID requestId, DWORD dataId, const void* buffer,
                                        DWORD size) {
    if (!HasFeature(PHONEFEATURE_SETDATA)) return PHONEERR_OPERATIONUNAVAIL;
    // Data ids are zero-based and are checked against the set-data count, not against the get-data
    // count used by GetPhoneData.
    if (dataId >= GetPhoneCaps().dwNumSetData) return PHONEERR_INVALDATAID;
    return QueuePhoneRequest(MakeRefPtr<RTSetPhoneData>(this, nullptr, requestId, RTSetPhoneData::ValueArray{dataId},
                                                RTSetPhoneData::BlockArray{SIZEDDATA(buffer, buffer != nullptr ? size : 0)}),
                             requestId, PHONEERR_OPERATIONFAILED);
}

LONG CTSPIPhoneConnection::GetPhoneData(DWORD dataId, void* buffer, DWORD size) {
    if (!HasFeature(PHONEFEATURE_GETDATA)) return PHONEERR_OPERATIONUNAVAIL;
    if (dataId >= GetPhoneCaps().dwNumGetData) return PHONEERR_INVALDATAID;
    // A null buffer is accepted only with size 0. In that case the call reports the result alone
    // and copies nothing.
    if (buffer == nullptr && size != 0) return PHONEERR_INVALPOINTER;
    // The request carries a buffer of `size` bytes of its own, which the handler fills. The
    // caller's buffer is written only below, after success.
    const auto request = MakeRefPtr<RTGetPhoneData>(this, dataId, size);
    // The queue gets a reference of its own: this thread waits on the request.
    if (!QueueRequest(RefPtr<CTSPIRequest>::Share(request.Get()))) return PHONEERR_OPERATIONFAILED;
    // Unlike the set requests, this request is synchronous: the calling thread blocks here for up
    // to the configured timeout.
    LONG result = WaitForRequest(request.Get(), GetPhoneDataTimeout());
    if (result == CTSPIRequest::kPending) {
        // The handler did not finish in time: the request fails (unless it completed meanwhile)
        // and whatever the handler does later stays in the request's own buffer.
        CompleteRequest(request.Get(), PHONEERR_OPERATIONFAILED, /*tellTapi=*/false);
        result = request->GetResult();
    }
    // Data is copied only on success, so a failed or timed-out request leaves the caller's buffer
    // untouched.
    if (result == 0 && size != 0) std::memcpy(buffer, request->GetBuffer(), size);
    return result;
}

// ---- Completion
// ----------------------------------------------------------------------------------

void CTSPIPhoneConnection::OnRequestComplete(CTSPIRequest* request, LONG result) {
    // A failed request changes no phone state, and no status message is sent for it.
    if (request == nullptr || result != 0) return;
    switch (request->GetRequestType()) {
        case RequestType::kSetButtonInfo: {
            // Each cast relies on the request type having been created with the matching request
            // class in the setters above.
            const auto* set = static_cast<RTSetButtonInfo*>(request);
            const PHONEBUTTONINFO* info = set->GetButtonInfo();
            const DWORD index = set->GetButtonLampID();
            if (info == nullptr) {
                // A request with no PHONEBUTTONINFO resets the button to a dummy with function 0
                // and empty text.
                SetButtonInfoNow(index, 0, PHONEBUTTONMODE_DUMMY, u"");
            } else {
                SetButtonInfoNow(
                    index, info->dwButtonFunction, info->dwButtonMode,
                    ButtonText(*info, std::max<std::size_t>(info->dwTotalSize,
                                                            PhoneButtonInfoCopy::kMinimumSize)));
            }
            return;
        }
        case RequestType::kSetGain: {
            const auto* set = static_cast<RTSetGain*>(request);
            SetGainNow(set->Get(GainField::kHookswitchDevice), set->Get(GainField::kGain));
            return;
        }
        case RequestType::kSetVolume: {
            const auto* set = static_cast<RTSetVolume*>(request);
            SetVolumeNow(set->Get(VolumeField::kHookswitchDevice), set->Get(VolumeField::kVolume));
            return;
        }
        case RequestType::kSetHookswitch: {
            const auto* set = static_cast<RTSetHookswitch*>(request);
            SetHookSwitchNow(set->Get(HookswitchField::kHookswitchDevices),
                             set->Get(HookswitchField::kHookswitchMode));
            return;
        }
        case RequestType::kSetLampInfo: {
            const auto* set = static_cast<RTSetLampInfo*>(request);
            const DWORD index = set->Get(LampField::kLampId);
            const DWORD mode = set->Get(LampField::kLampMode);
            DWORD function = 0;
            {
                // The button table is read and written under the phone's lock. The lamp status
                // message goes out after the lock is released.
                const ObjectLockGuard guard(this);
                // The index is checked again here. An index past the end ends the completion with
                // no change and no status message.
                if (index >= buttons_.size()) return;
                buttons_[index].lampMode = mode;
                function = buttons_[index].function;
            }
            // A message-indicator lamp is mirrored into the associated line's MSGWAIT flag: OFF
            // clears it, and any other mode, such as flashing, sets it. A phone with no associated
            // line skips this step.
            if (function == PHONEBUTTONFUNCTION_MSGINDICATOR) {
                if (CTSPILineConnection* line = GetAssociatedLine()) {
                    const DWORD flags = line->GetDevStatusFlags();
                    line->SetDeviceStatusFlags(mode == PHONELAMPMODE_OFF
                                                   ? flags & ~LINEDEVSTATUSFLAGS_MSGWAIT
                                                   : flags | LINEDEVSTATUSFLAGS_MSGWAIT);
                }
            }
            OnPhoneStatusChange(PHONESTATE_LAMP, index);
            return;
        }
        case RequestType::kSetRing: {
            const auto* set = static_cast<RTSetRing*>(request);
            // Ring mode and ring volume are applied by two separate calls, mode first.
            SetRingModeNow(set->Get(RingField::kRingMode));
            SetRingVolumeNow(set->Get(RingField::kVolume));
            return;
        }
        default:
            return;
    }
}
