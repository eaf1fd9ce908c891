// One TAPI provider instance.
#pragma once

#include <memory>

#include "framework/CTSPIBaseObject.h"
#include "platform/Event.h"
#include "tapi/TapiTypes.h"

class CTSPIConnection;
class CTSPIRequest;

// A device stands for one provider instance, named by TAPI's permanent provider id. The
// provider object creates it by class name at providerInit, calls Init once, keeps it in its
// device list (which holds the creator's reference) and releases it at providerShutdown.
//
// Thread-safe: the fields are set once by Init on TAPI's thread before the device is listed and
// only read afterwards.
class CTSPIDevice : public CTSPIBaseObject {
public:
    static constexpr DWORD kNoProviderId = 0xFFFFFFFFu;

    CTSPIDevice();
    // Sets the shut-down event as its very last act, when every subclass part is gone.
    ~CTSPIDevice() override;

    // Generic dialog data addressed to the device itself. The base accepts and ignores it.
    virtual LONG GenericDialogData(void* params, DWORD size);

    // Takes the provider instance's identity. False refuses the instance (providerInit then
    // answers LINEERR_NODEVICE and releases the device).
    virtual bool Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                      DWORD phoneCount, HPROVIDER providerHandle,
                      ASYNC_COMPLETION completionProc);

    // ---- The lines' and phones' requests (called by CTSPIConnection, without its lock held
    // unless said) -----------------------------------------------------------------------------

    // Reports a completed request to TAPI's completion callback: called once per request, and
    // only when TAPI is to be told. A request with id 0 is never reported.
    virtual void OnAsynchRequestComplete(LONG result, CTSPIRequest* request);
    // A connection opens or closes towards the device. The base accepts the open and answers
    // false to the close.
    virtual bool OpenConnection(CTSPIConnection* connection);
    virtual bool CloseConnection(CTSPIConnection* connection);
    // Asked, under the connection's lock, before a request joins the connection's queue at
    // `*position` (0 the front, CTSPIConnection::kQueueEnd the end); may move it. False refuses
    // the request. The base accepts everything where it is.
    virtual bool CanAddRequest(CTSPIConnection* connection, CTSPIRequest* request,
                               DWORD* position);
    // A queued request is being cancelled (under the connection's lock). Nothing in the base.
    virtual void OnRequestCanceled(CTSPIConnection* connection, CTSPIRequest* request);

    DWORD GetProviderID() const { return providerId_; }
    HPROVIDER GetProviderHandle() const { return providerHandle_; }
    ASYNC_COMPLETION GetCompletionCallback() const { return completionProc_; }

    // Signalled when the device has been destroyed; shared so that the waiter may outlive it.
    std::shared_ptr<platform::Event> GetShutdownEvent() const { return shutdownEvent_; }

private:
    DWORD providerId_ = kNoProviderId;
    HPROVIDER providerHandle_ = nullptr;
    ASYNC_COMPLETION completionProc_ = nullptr;
    std::shared_ptr<platform::Event> shutdownEvent_;
};
