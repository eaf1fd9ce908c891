// Connection attempts: the api token, the reconnect timer and the pacing of failed attempts.
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "client/ApiClient.h"
#include "client/ApiToken.h"
#include "client/ApiTokenStore.h"
#include "client/EventLog.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "framework/CTSPIRequest.h"
#include "vxtsp/CvxtspDevice.h"

namespace {

// Why the device stops trying, as the event log says it.
constexpr std::u16string_view kNoToken =
    u"Not connecting: no api token is stored. Configure the provider again.";
constexpr std::u16string_view kNoSettings =
    u"Not connecting: the server or user name is not configured. Configure the provider again.";
constexpr std::u16string_view kTokenNotValid =
    u"Not connecting: the stored api token has expired or cannot be read. Configure the provider "
    u"again.";
constexpr std::u16string_view kTokenRefused =
    u"Not connecting: the server refused the stored api token. Configure the provider again.";

// A wait this long or longer (the most any wait the server asks for is cut to) puts the lines
// out of service.
constexpr std::uint64_t kLongWaitMs = std::uint64_t{korvex::kMaxRetryLaterSeconds} * 1000;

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
        ReportConnectOutcome();
        return true;
    }
    if (result.retryDelayMs > 0) {
        const auto delayMs = static_cast<std::uint64_t>(result.retryDelayMs);
        if (!ScheduleReconnect(delayMs, ReconnectFrom::kReconnectTimer)) return false;
        NoteLongWait(result.retryDelayMs / 1000, delayMs);
        return true;
    }
    if (result.clearToken) korvex::WriteApiToken({});
    if (!result.stopReason.empty()) StopConnecting(result.stopReason);
    return false;
}

bool CvxtspDevice::IsShuttingDown() {
    const std::lock_guard lock(reconnectMutex_);
    return shuttingDown_;
}

void CvxtspDevice::StopConnecting(std::u16string_view why) {
    if (IsShuttingDown()) return;
    EndSession();  // a suspended session's calls end with it
    // No session is coming for what is still queued (made before any session, or since).
    ReportDropped(TakeQueue());
    SetAllLinesInService(false);
    outage_.NotConnecting(why);
}

void CvxtspDevice::NoteLongWait(std::int64_t askedSeconds, std::uint64_t delayMs) {
    if (delayMs < kLongWaitMs) return;
    const std::u16string why = u"Not connecting for now: the server asked to wait " +
                               korvex::Utf8ToWide(std::to_string(askedSeconds)) +
                               u" s; the next attempt is in " +
                               korvex::Utf8ToWide(std::to_string(delayMs / 1000)) + u" s.";
    StopConnecting(why);
}

void CvxtspDevice::ReportConnectOutcome() {
    const std::optional<korvex::ConnectFailure> failure = webSocketClient_->LastConnectFailure();
    if (!failure || IsShuttingDown()) return;
    if (failure->requestMade) {
        outage_.CannotConnect(failure->stage, failure->reason);
        return;
    }
    // The same token fails the same way: nothing would come of another attempt.
    StopConnecting(u"Not connecting: " + korvex::Utf8ToWide(failure->reason) + u".");
}

ApiTokenRefreshResult CvxtspDevice::RefreshApiToken() {
    ApiTokenRefreshResult result;
    if (!webSocketClient_) return result;
    const std::string stored = korvex::ReadApiToken();
    if (stored.empty()) {
        result.stopReason = kNoToken;
        return result;
    }
    const korvex::ApiToken decoded = korvex::DecodeApiToken(stored);
    if (!decoded.valid) {
        result.clearToken = true;
        result.stopReason = kTokenNotValid;
        return result;
    }
    const korvex::ClientEnvironment environment(korvex::WideToUtf8(installationId_));
    if (decoded.MatchesEnvironment(environment)) {
        webSocketClient_->SetApiToken(stored);
        result.applied = true;
        return result;
    }
    if (server_.empty() || userName_.empty()) {
        result.stopReason = kNoSettings;
        return result;
    }

    korvex::ApiClient renewal(server_, userName_, stored, installationId_, userCount_);
    renewal.SetCancellation(&renewalCancellation_);
    const korvex::ApiToken answer = renewal.Authenticate();
    if (renewalCancellation_.IsCancelled()) return ApiTokenRefreshResult{};  // shutting down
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
        result.stopReason = kTokenRefused;
    } else {
        if (answer.failure == korvex::AuthFailure::kTransport) {
            outage_.CannotConnect("/v3/auth " + answer.transportStage, answer.transportReason);
        } else if (answer.failure == korvex::AuthFailure::kServerError) {
            outage_.CannotConnect(
                "/v3/auth", "the server answered HTTP status " + std::to_string(answer.httpStatus));
        }
        result.retryDelayMs = std::int64_t{korvex::RandomInRange(korvex::kMinRandomRetrySeconds,
                                                                 korvex::kMaxRandomRetrySeconds)} *
                              1000;
    }
    return result;
}
