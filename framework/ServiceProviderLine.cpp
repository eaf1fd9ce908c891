// The provider's operations that lead to a line: dialog data and dialog instances, the
// device-specific chain, and media control.
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/DialogInstance.h"
#include "framework/LiveObjectTable.h"
#include "framework/MediaControlReader.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace {

// The line of an open dialog instance, with a reference; empty when the instance is not open
// (freed, never made) or its line is gone.
RefPtr<CTSPILineConnection> LineOfDialogInstance(HDRVDIALOGINSTANCE handle) {
    const LiveObjectTable& table = LiveObjectTable::Instance();
    const RefPtr<DialogInstance> instance = table.FindDialogInstance(handle);
    if (!instance) return {};
    return DynamicRefCast<CTSPILineConnection>(table.FindLine(instance->GetLineHandle()));
}

}  // namespace

LONG CServiceProvider::providerGenericDialogData(CTSPIDevice* device, CTSPIConnection* line,
                                                 CTSPIConnection* phone,
                                                 HDRVDIALOGINSTANCE instance, void* params,
                                                 DWORD size) {
    if (phone != nullptr) return phone->GenericDialogData(params, size);
    if (line != nullptr) return line->GenericDialogData(params, size);
    if (device == nullptr && instance != nullptr) {
        const RefPtr<CTSPILineConnection> owner = LineOfDialogInstance(instance);
        if (!owner) return LINEERR_INVALPARAM;
        return owner->GenericDialogData(params, size);
    }
    if (device != nullptr) return device->GenericDialogData(params, size);
    return LINEERR_INVALPARAM;
}

LONG CServiceProvider::providerFreeDialogInstance(HDRVDIALOGINSTANCE instance) {
    // TAPI frees an instance once, whatever we answer: an instance already gone (freed, or
    // its line closed) has nothing left to free, which is no failure.
    if (const RefPtr<CTSPILineConnection> owner = LineOfDialogInstance(instance)) {
        owner->RemoveDialogInstance(instance);
    }
    return 0;
}

LONG CServiceProvider::lineDevSpecific(CTSPILineConnection* line, CTSPIAddressInfo* address,
                                       CTSPICallAppearance* call, DRV_REQUESTID requestId,
                                       void* params, DWORD size) {
    if (call != nullptr) {
        const LONG result = call->DevSpecific(requestId, params, size);
        if (result != LINEERR_OPERATIONUNAVAIL) return result;
    }
    if (address != nullptr) {
        const LONG result = address->DevSpecific(requestId, params, size);
        if (result != LINEERR_OPERATIONUNAVAIL) return result;
    }
    if (line != nullptr) return line->DevSpecific(address, call, requestId, params, size);
    return LINEERR_OPERATIONUNAVAIL;
}

LONG CServiceProvider::lineSetMediaControl(CTSPILineConnection* line, CTSPIAddressInfo* address,
                                           CTSPICallAppearance* call,
                                           const MediaControlLists& lists) {
    if (line == nullptr) return LINEERR_OPERATIONUNAVAIL;
    if (call != nullptr &&
        (call->GetCallFeatures() & LINECALLFEATURE_SETMEDIACONTROL) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    if (address != nullptr && (address->GetAddressStatus().dwAddressFeatures &
                               LINEADDRFEATURE_SETMEDIACONTROL) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    const LINEDEVCAPS caps = line->GetLineDevCaps();
    if ((line->GetLineDevStatus().dwLineFeatures & LINEFEATURE_SETMEDIACONTROL) == 0 ||
        (caps.dwDevCapFlags & LINEDEVCAPFLAGS_MEDIACONTROL) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    // The lists are bounded by the line's limits before a byte of them is read.
    RefPtr<MediaControlInfo> record;
    if (const LONG result = ReadMediaControl(lists, MediaControlLimits::Of(caps), record)) {
        return result;
    }
    if (const LONG result = line->SetMediaControl(*record)) return result;
    auto request = MakeRefPtr<RTSetMediaControl>(line, address, call, std::move(record));
    return line->QueueRequest(std::move(request)) ? 0 : LINEERR_OPERATIONFAILED;
}
