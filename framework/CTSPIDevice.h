// One TAPI provider instance.
#pragma once

#include <memory>

#include "framework/CTSPIBaseObject.h"
#include "platform/Event.h"
#include "tapi/TapiTypes.h"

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
