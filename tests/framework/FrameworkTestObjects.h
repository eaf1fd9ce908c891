// Stand-ins for the provider's lines, phones and calls, and a provider that records its trace.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/CServiceProvider.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"

namespace vxtest {

class TestConnection : public CTSPIConnection {
public:
    static constexpr DWORD kPermanentId = 0x5150;
    explicit TestConnection(Kind kind = Kind::kLine) : CTSPIConnection(kind) {}
    DWORD GetPermanentDeviceID() const override { return kPermanentId; }
    DWORD GetAddressCount() const override { return addressCount; }
    DWORD addressCount = 0;
};

// Counts its destructions; leaves the timed-call list after `ticksToLeave` timer ticks.
class TestCall : public CTSPICallAppearance {
public:
    static inline std::atomic<int> destroyed{0};
    ~TestCall() override { destroyed.fetch_add(1); }
    bool OnTimer() override { return ++ticks >= ticksToLeave; }
    int ticks = 0;
    int ticksToLeave = 1;
};

// Records its trace lines and hands each to an optional hook (outside its own lock, so that the
// hook may call into the provider). Shuts itself down before its own members go.
class TestProvider : public CServiceProvider {
public:
    using TraceHook = std::function<void(std::u16string_view)>;

    TestProvider() : CServiceProvider(u"TestProvider", u"vxtapiui.dll") {}
    ~TestProvider() override {
        Shutdown();
        if (onDestroyed_) onDestroyed_(TraceLines());
    }
    using CServiceProvider::SetDeviceClassName;
    using CServiceProvider::SetExportedFunctionMask;

    void TraceOut(std::u16string_view text) override {
        TraceHook hook;
        {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
            hook = hook_;
        }
        if (hook) hook(text);
    }
    std::vector<std::u16string> TraceLines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void SetTraceHook(TraceHook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    // Receives the lines traced up to the end of this class's destructor.
    void OnDestroyed(std::function<void(std::vector<std::u16string>)> onDestroyed) {
        onDestroyed_ = std::move(onDestroyed);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;  // guarded by mutex_
    TraceHook hook_;                     // guarded by mutex_
    std::function<void(std::vector<std::u16string>)> onDestroyed_;
};

}  // namespace vxtest
