/*
 * Registers ManualTimerDevice with the dynamic-creation factory under its own name, so the
 * provider can make it from the class name given to its constructor. Start runs
 * providerEnumDevices and then providerInit with the counts it returned, and the destructor shuts
 * the provider down. Device and Line look up provider id 1 and cast what they find.
 */
#include "tests/vxtsp/SessionTestObjects.h"

#include <string>

#include "framework/DynamicCreate.h"
#include "framework/RefPtr.h"
#include "tapi/TapiVersions.h"

namespace vxtsptest {
namespace {

// Registration happens at static initialisation, before any test makes a provider.
const TDynamicCreate::TFactory<ManualTimerDevice> deviceFactory("ManualTimerDevice");

constexpr DWORD kProviderId = 1;

}  // namespace

std::unique_ptr<platform::OneShotTimer> ManualTimerDevice::MakeReconnectTimer() {
    auto timer = std::make_unique<ManualOneShotTimer>();
    // Kept as a plain pointer; the returned unique_ptr hands ownership to the device. Timer() is
    // only usable after the device has asked for its reconnect timer.
    timer_ = timer.get();
    return timer;
}

SessionTestProvider::SessionTestProvider(const std::string& deviceClass) {
    SetLineClassName(RecordingLine::kClassName);
    SetDeviceClassName(deviceClass);
    SetCallClassName("CTSPICallAppearance");
}

SessionTestProvider::~SessionTestProvider() { Shutdown(); }

LONG SessionTestProvider::Start() {
    DWORD lines = 0;
    DWORD phones = 0;
    const LONG enumerated =
        providerEnumDevices(kProviderId, &lines, &phones, nullptr, nullptr, nullptr);
    // An enumeration error is returned as it is, and providerInit does not run.
    if (enumerated != 0) return enumerated;
    DWORD options = 0;
    return providerInit(TAPI_CURRENT_VERSION, kProviderId, /*lineIdBase=*/0, /*phoneIdBase=*/0,
                        lines, phones, nullptr, &options);
}

LONG SessionTestProvider::Stop() {
    return providerShutdown(TAPI_CURRENT_VERSION, FindDevice(kProviderId));
}

CvxtspDevice* SessionTestProvider::Device() {
    // Null when there is no device for provider id 1 or it is not a CvxtspDevice.
    return dynamic_cast<CvxtspDevice*>(GetDeviceByProviderID(kProviderId));
}

RecordingLine* SessionTestProvider::Line(std::size_t index) {
    CvxtspDevice* device = Device();
    // A missing device, a missing line, or a line of another class all give null.
    return device != nullptr ? dynamic_cast<RecordingLine*>(device->GetLineByIndex(index))
                             : nullptr;
}

}  // namespace vxtsptest
