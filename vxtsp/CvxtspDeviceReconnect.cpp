// Connection attempts: the api token, the reconnect timer and the pacing of failed attempts.
#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "client/ApiClient.h"
#include "client/ApiToken.h"
#include "client/ApiTokenStore.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "vxtsp/CvxtspDevice.h"

namespace {

// Only a refusal says the stored token is worthless; a failure on the way (transport, 5xx, an
// answer not understood) says nothing about it.
bool IsDefiniteRefusal(korvex::AuthFailure failure) {
    return failure == korvex::AuthFailure::kRefused ||
           failure == korvex::AuthFailure::kInvalidToken;
}

}  // namespace

bool CvxtspDevice::ScheduleReconnect(std::uint64_t delayMs, ReconnectFrom from) {
    const bool onTimer = delayMs != 0 || from == ReconnectFrom::kReconnectTimer;
    {
        const std::lock_guard lock(reconnectMutex_);
        if (reconnectPending_ || shuttingDown_) return false;
        if (onTimer) reconnectPending_ = true;
    }
    if (!webSocketClient_) {
        const std::lock_guard lock(reconnectMutex_);
        reconnectPending_ = false;
        return false;
    }
    // The reset closes the connection without a notice: the lines keep their service and the
    // calls their states while the device waits; messages are queued until the next session,
    // whose channel list then updates the calls that exist.
    SuspendSession();
    webSocketClient_->Reset();
    if (!onTimer) return AttemptConnection(from);

    const auto delay = std::chrono::milliseconds(
        std::min<std::uint64_t>(delayMs, std::numeric_limits<std::uint32_t>::max()));
    if (reconnectTimer_ && reconnectTimer_->Start(delay, [this] { ReconnectTimerProc(); })) {
        return true;
    }
    const std::lock_guard lock(reconnectMutex_);
    reconnectPending_ = false;
    return false;
}

void CvxtspDevice::ReconnectTimerProc() {
    {
        const std::lock_guard lock(reconnectMutex_);
        reconnectPending_ = false;
        if (shuttingDown_) return;
    }
    ScheduleReconnect(0, ReconnectFrom::kCallingThread);
}

bool CvxtspDevice::AttemptConnection(ReconnectFrom /*from*/) {
    const ApiTokenRefreshResult result = RefreshApiToken();
    if (result.applied) {
        webSocketClient_->Reset();
        // A token without WebSocket URL leaves the attempt without connection and notice.
        webSocketClient_->Connect();
        return true;
    }
    if (result.retryDelayMs > 0) {
        return ScheduleReconnect(static_cast<std::uint64_t>(result.retryDelayMs),
                                 ReconnectFrom::kReconnectTimer);
    }
    if (result.clearToken) korvex::WriteApiToken({});
    return false;
}

ApiTokenRefreshResult CvxtspDevice::RefreshApiToken() {
    ApiTokenRefreshResult result;
    if (!webSocketClient_) return result;
    const std::string stored = korvex::ReadApiToken();
    if (stored.empty()) return result;
    const korvex::ApiToken decoded = korvex::DecodeApiToken(stored);
    if (!decoded.valid) {
        result.clearToken = true;
        return result;
    }
    const korvex::ClientEnvironment environment(korvex::WideToUtf8(installationId_));
    if (decoded.MatchesEnvironment(environment)) {
        webSocketClient_->SetApiToken(stored);
        result.applied = true;
        return result;
    }
    if (server_.empty() || userName_.empty()) return result;

    const korvex::ApiClient renewal(server_, userName_, stored, installationId_, userCount_);
    const korvex::ApiToken answer = renewal.Authenticate();
    if (answer.valid && !answer.token.empty()) {
        auto& log = korvex::EventLog::Instance();
        if (korvex::WriteApiToken(answer.token)) {
            log.Info(u"Refreshed AuthToken after environment change.");
        } else {
            log.Error(u"Refreshed AuthToken, but failed to update AuthToken in registry");
        }
        webSocketClient_->SetApiToken(answer.token);
        result.applied = true;
        return result;
    }
    if (answer.retryLaterSeconds > 0) {
        result.retryDelayMs = std::int64_t{answer.retryLaterSeconds} * 1000;
    } else if (IsDefiniteRefusal(answer.failure)) {
        result.clearToken = true;
    } else {
        result.retryDelayMs = std::int64_t{korvex::RandomInRange(korvex::kMinRandomRetrySeconds,
                                                                 korvex::kMaxRandomRetrySeconds)} *
                              1000;
    }
    return result;
}
