// A line of the provider's device that records the channel events of its user and the changes
// of its device status flags, for the device-session tests.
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
#include "framework/DynamicCreate.h"
#include "vxtsp/ServerMessageTarget.h"

namespace vxtsptest {

// The user name of line `index`, as the tests configure the simulator's channels.
std::u16string LineUserName(DWORD index);

// A line that takes the channel events of its user ("user<index>") and records them, and
// records every change of its device status flags and the thread it was destroyed on.
// Thread-safe: one mutex guards the records; the waits are bounded by their time-out.
class RecordingLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    static constexpr const char* kClassName = "RecordingLine";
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

inline const TDynamicCreate::TFactory<RecordingLine> recordingLineFactory(
    RecordingLine::kClassName);

}  // namespace vxtsptest
