// Stand-ins for the session tests: a line that records what the device does to it, a reconnect
// timer a test fires by hand, and a provider that uses them.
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
#include "platform/OneShotTimer.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/CvxtspServiceProvider.h"
#include "vxtsp/ServerMessageTarget.h"

namespace vxtsptest {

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

// A reconnect timer that never runs by itself: the test fires it on its own thread.
// Thread-safe: one mutex guards the pending run.
class ManualOneShotTimer : public platform::OneShotTimer {
public:
    bool Start(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void Cancel() override;
    void Stop() override;

    // Waits until a run is pending; its delay, or nothing on time-out.
    std::optional<std::chrono::milliseconds> WaitForPending(std::chrono::milliseconds timeout);
    std::optional<std::chrono::milliseconds> Pending();
    // Runs the pending callback on the calling thread; false when none is pending.
    bool Fire();
    // Every delay Start accepted, in order.
    std::vector<std::chrono::milliseconds> Delays();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> callback_;                 // guarded by mutex_
    std::chrono::milliseconds delay_{0};             // guarded by mutex_
    std::vector<std::chrono::milliseconds> delays_;  // guarded by mutex_
    bool stopped_ = false;                           // guarded by mutex_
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
