// A line that counts its ticks, the data offered to it and its feature recalculations, for the
// device tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "framework/CTSPIDevice.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "platform/Event.h"

namespace vxtest {

// Counts its ticks (waitable), the data offered to it, its feature recalculations; takes data
// when told to; lineHold requests start on their first pass and complete on the next tick.
// Records, when it is destroyed, whether its device's shut-down event was already set, and on
// which thread it went.
// Made by the device by class name and held by the framework's references, like any line.
// Thread-safe: the timer thread and the test's threads meet on atomics and on `mutex_`.
class DeviceTestLine : public CTSPILineConnection {
public:
    static constexpr const char* kClassName = "DeviceTestLine";
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> destroyedAfterShutdownEvent{0};
    static inline std::atomic<std::thread::id> lastDestroyedOn{};

    ~DeviceTestLine() override {
        if (shutdownEvent_ && shutdownEvent_->IsSet()) destroyedAfterShutdownEvent.fetch_add(1);
        lastDestroyedOn.store(std::this_thread::get_id());
        destroyed.fetch_add(1);
    }

    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override {
        shutdownEvent_ = device->GetShutdownEvent();
        CTSPILineConnection::InitLine(device, deviceId, lineIndex);
    }

    // Interface
    void OnTimer() override {
        if (throwOnNextTick.exchange(false)) throw std::runtime_error("tick failed");
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            action = std::exchange(nextTickAction_, nullptr);
        }
        if (action) action();
        ReceiveData(nullptr);
        {
            std::lock_guard lock(mutex_);
            ++ticks_;
        }
        ticked_.notify_all();
    }
    bool OnUnsolicitedMessage(const void* data) override {
        if (data != nullptr) offered.fetch_add(1);
        return takesData.load();
    }
    void RecalcLineFeatures(bool /*recalcAddresses*/) override { recalculations.fetch_add(1); }
    const RequestMapEntry* GetRequestMap() const override { return kRequests; }

    bool OnHold(CTSPIRequest* request, const void* /*data*/) {
        if (request->MarkInProgress()) return false;  // the start: sent, waiting
        CompleteRequest(request, 0);
        return false;
    }

    // Runs `action` once, inside the next tick, on the timer thread.
    void RunInNextTick(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        nextTickAction_ = std::move(action);
    }

    int Ticks() const {
        std::lock_guard lock(mutex_);
        return ticks_;
    }
    // Waits, bounded, until the line has had `count` ticks; false when they did not come.
    bool WaitForTicks(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return ticked_.wait_for(lock, limit, [&] { return ticks_ >= count; });
    }

    std::atomic<bool> takesData{false};
    std::atomic<bool> throwOnNextTick{false};
    std::atomic<int> offered{0};
    std::atomic<int> recalculations{0};

private:
    static constexpr RequestMapEntry kRequests[] = {
        {RequestType::kHold, &Handler<DeviceTestLine, &DeviceTestLine::OnHold>},
        {kEndOfRequestMap, nullptr},
    };

    std::shared_ptr<platform::Event> shutdownEvent_;
    mutable std::mutex mutex_;
    std::condition_variable ticked_;
    int ticks_ = 0;  // guarded by mutex_
    std::function<void()> nextTickAction_;  // guarded by mutex_
};

inline const TDynamicCreate::TFactory<DeviceTestLine> deviceTestLineFactory(
    DeviceTestLine::kClassName);

}  // namespace vxtest
