// The fixture of the device session tests: a SessionMachine and the provider started on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>

#include "client/ApiTokenStore.h"
#include "tapi/TapiLineConstants.h"
#include "tests/vxtsp/SessionMachine.h"
#include "tests/vxtsp/SessionTestObjects.h"

namespace vxtsptest {

inline constexpr DWORD kInService = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;

class SessionTest : public ::testing::Test {
protected:
    // Settings for `users` users, a token from a password login (`claimsPatch` merged into its
    // claims) stored in the telephony key, and the provider made with `deviceClass`.
    void Prepare(DWORD users, const std::string& deviceClass,
                 const std::string& claimsPatch = "{}") {
        machine_.WriteSettings(kInstallationId, users);
        token_ = machine_.LoginToken(claimsPatch);
        ASSERT_TRUE(korvex::WriteApiToken(token_));
        provider_.emplace(deviceClass);
    }
    void StartWithUsers(DWORD users, const std::string& deviceClass) {
        Prepare(users, deviceClass);
        ASSERT_EQ(provider_->Start(), 0);
        ASSERT_NE(provider_->Device(), nullptr);
    }
    // Waits until the session has started and every line is in service (the lines are in
    // service from the start, so the flags alone do not show a session).
    void WaitForLinesInService(DWORD users) {
        const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
        while (!provider_->Device()->IsInSession()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no session started";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (DWORD index = 0; index < users; ++index) {
            SCOPED_TRACE(index);
            ASSERT_NE(provider_->Line(index), nullptr);
            ASSERT_TRUE(provider_->Line(index)->WaitForFlags(kInService, kWatchdog));
        }
    }
    ManualTimerDevice& Device() { return dynamic_cast<ManualTimerDevice&>(*provider_->Device()); }

    SessionMachine machine_;
    std::string token_;
    std::optional<SessionTestProvider> provider_;
};

}  // namespace vxtsptest
