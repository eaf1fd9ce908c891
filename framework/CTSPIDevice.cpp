#include "framework/CTSPIDevice.h"

#include <cstdint>

#include "framework/DynamicCreate.h"
#include "framework/Trace.h"

namespace {
const TDynamicCreate::TFactory<CTSPIDevice> deviceFactory("CTSPIDevice");
}  // namespace

CTSPIDevice::CTSPIDevice()
    : shutdownEvent_(std::make_shared<platform::Event>(platform::EventReset::kManual)) {}

CTSPIDevice::~CTSPIDevice() { shutdownEvent_->Set(); }

LONG CTSPIDevice::GenericDialogData(void* /*params*/, DWORD /*size*/) { return 0; }

bool CTSPIDevice::Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                       DWORD phoneCount, HPROVIDER providerHandle,
                       ASYNC_COMPLETION completionProc) {
    providerId_ = providerId;
    providerHandle_ = providerHandle;
    completionProc_ = completionProc;
    TraceGeneral(u"Device %lx, Base Line=%lx, Count=%lx, Base Phone=%lx, Count=%lx\n", providerId,
                 lineIdBase, lineCount, phoneIdBase, phoneCount);
    TraceGeneral(u"Completion Callback function = %08lx\n",
                 reinterpret_cast<std::uintptr_t>(completionProc));
    return true;
}
