// Stand-ins for the session tests: a line that records what the device does to it, a device
// whose reconnect timer a test fires by hand (tests/support/ManualOneShotTimer.h), and a provider
// that uses them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/IncomingMessages.h"
#include "framework/CTSPILineConnection.h"
#include "tests/support/ManualOneShotTimer.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"
#include "vxtsp/ServerMessageTarget.h"

namespace vxtsptest {

using vxtest::ManualOneShotTimer;

// The user name of line `index`, as the tests configure the simulator's channels.
std::u16string LineUserName(DWORD index);

// A line that takes the channel events of its user ("user<index>") and records them, and
// records every change of its device status flags and the thread it was destroyed on.
// Thread-safe: one mutex guards the records; the waits are bounded by their time-out.
class RecordingLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    static inline std::atomic<std::thread::id> lastDestroyedOn{};

    ~RecordingLine() override { lastDestroyedOn.store(std::this_thread::get_id()); }
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override;
    void SetDeviceStatusFlags(DWORD flags) override;
    bool OnServerMessage(const vxtsp::LineMessage& message) override;
    std::u16string_view ChannelUserName() const override { return userName_; }

    std::vector<DWORD> FlagChanges();
    std::vector<std::shared_ptr<const korvex::ChannelEvent>> Events();
    // Waits until the status flags are `flags` exactly.
    bool WaitForFlags(DWORD flags, std::chrono::milliseconds timeout);
    bool WaitForEvents(std::size_t count, std::chrono::milliseconds timeout);
    // Runs `action` once, inside the handling of the next channel event of its user.
    void RunInNextEvent(std::function<void()> action);

private:
    std::u16string userName_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DWORD> flagChanges_;                             // guarded by mutex_
    std::vector<std::shared_ptr<const korvex::ChannelEvent>> events_;  // guarded by mutex_
    DWORD flags_ = 0;                                            // guarded by mutex_
    std::function<void()> nextEventAction_;                      // guarded by mutex_
};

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
