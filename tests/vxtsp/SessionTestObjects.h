// Stand-ins for the session tests: a device whose reconnect timer a test fires by hand
// (tests/support/ManualOneShotTimer.h), and a provider that uses it with lines that record what
// the device does to them (tests/support/lines/RecordingLine.h).
#pragma once

#include <memory>
#include <string>

#include "tests/support/ManualOneShotTimer.h"
#include "tests/support/lines/RecordingLine.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace vxtsptest {

using vxtest::ManualOneShotTimer;

// The provider's device with a ManualOneShotTimer.
class ManualTimerDevice : public CvxtspDevice {
public:
    ManualOneShotTimer& Timer() { return *timer_; }

protected:
    std::unique_ptr<platform::OneShotTimer> MakeReconnectTimer() override;

private:
    ManualOneShotTimer* timer_ = nullptr;  // owned by the device's base
};

// The provider with RecordingLine lines, and the device of `deviceClass` ("CvxtspDevice" or
// "ManualTimerDevice").
class SessionTestProvider : public CvxtspServiceProvider {
public:
    explicit SessionTestProvider(const std::string& deviceClass = "CvxtspDevice");
    ~SessionTestProvider() override;

    // providerEnumDevices, then providerInit of provider id 1 with its line count.
    LONG Start();
    // providerShutdown of provider id 1.
    LONG Stop();
    CvxtspDevice* Device();
    RecordingLine* Line(std::size_t index);
};

}  // namespace vxtsptest
