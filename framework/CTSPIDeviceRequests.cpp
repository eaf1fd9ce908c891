// The device's part in the lines' and phones' request queues.
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"

void CTSPIDevice::OnAsynchRequestComplete(LONG result, CTSPIRequest* request) {
    if (request == nullptr) return;
    const DRV_REQUESTID requestId = request->GetAsynchRequestId();
    if (requestId == 0) return;
    const RequestTypeInfo* info = FindRequestTypeInfo(request->GetRequestType());
    // An agent request the agent proxy made is answered there; TAPI's own go to TAPI.
    if (info != nullptr && info->idRule == RequestIdRule::kTapiOrAgentProxy &&
        ProxyResponse(requestId, result)) {
        return;
    }
    if (completionProc_ == nullptr) return;
    completionProc_(requestId, result);
}

bool CTSPIDevice::OpenConnection(CTSPIConnection* /*connection*/) { return true; }

bool CTSPIDevice::CloseConnection(CTSPIConnection* /*connection*/) { return false; }

bool CTSPIDevice::CanAddRequest(CTSPIConnection* /*connection*/, CTSPIRequest* /*request*/,
                                DWORD* /*position*/) {
    return true;
}

void CTSPIDevice::OnRequestCanceled(CTSPIConnection* /*connection*/, CTSPIRequest* /*request*/) {}
