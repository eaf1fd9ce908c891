// Stand-ins for the provider's lines, phones and calls, and a provider that records its trace.
#pragma once

#include <atomic>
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
    bool OnInternalTimer() override { return ++ticks >= ticksToLeave; }
    int ticks = 0;
    int ticksToLeave = 1;
};

class TestProvider : public CServiceProvider {
public:
    TestProvider() : CServiceProvider(u"TestProvider", u"vxtapiui.dll") {}
    using CServiceProvider::SetDeviceClassName;

    void TraceOut(std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::u16string> TraceLines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> lines_;
};

}  // namespace vxtest
