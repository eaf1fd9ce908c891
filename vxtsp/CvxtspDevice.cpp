#include "vxtsp/CvxtspDevice.h"

#include <utility>

#include "client/EventLog.h"
#include "client/Settings.h"
#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "vxtsp/ServerMessageTarget.h"

namespace {

const TDynamicCreate::TFactory<CvxtspDevice> deviceFactory("CvxtspDevice");

}  // namespace

CvxtspDevice::CvxtspDevice() = default;

CvxtspDevice::~CvxtspDevice() {
    korvex::EventLog::Instance().Info(u"Shutting down device.");
    StopThreads();
    // A line may outlive the device (someone still holds it): it no longer sends through it.
    for (ServerMessageTarget* target : targets_) {
        if (target != nullptr) target->SetOutbox(nullptr);
    }
    std::deque<QueuedClientMessage> dropped;
    {
        const CEnterCriticalSection enter(sessionLock_);
        dropped = std::move(outgoingQueue_);
    }
    dropped.clear();  // the request references go with no lock held
    webSocketClient_.reset();
}

void CvxtspDevice::StopThreads() {
    {
        const std::lock_guard lock(reconnectMutex_);
        shuttingDown_ = true;
    }
    // A renewal in flight on the reconnect timer ends now rather than at its time-out.
    renewalCancellation_.Cancel();
    // The lines' ticks reach SendOrQueue and PurgeQueuedMessages: they end before anything goes.
    CTSPIDevice::StopThreads();
    // Waits for an attempt that is running; nothing arms the timer again once shuttingDown_ is
    // set.
    if (reconnectTimer_) reconnectTimer_->Stop();
    // No handler of the client runs once Close has returned.
    if (webSocketClient_) webSocketClient_->Close();
}

std::unique_ptr<platform::OneShotTimer> CvxtspDevice::MakeReconnectTimer() {
    return std::make_unique<platform::ThreadOneShotTimer>("vx-reconnect");
}

std::unique_ptr<korvex::WebSocketClient> CvxtspDevice::MakeWebSocketClient() {
    return std::make_unique<korvex::WebSocketClient>(
        installationId_, userCount_,
        [this](kx::proto::message::ServerMessage envelope) { OnServerMessage(envelope); },
        [this](korvex::ConnectionState state) { OnConnectionStateChanged(state); });
}

bool CvxtspDevice::Init(DWORD providerId, DWORD lineIdBase, DWORD phoneIdBase, DWORD lineCount,
                        DWORD phoneCount, HPROVIDER providerHandle,
                        ASYNC_COMPLETION completionProc) {
    SetSwitchInfo(std::u16string(kSwitchName));
    SetIntervalTimer(kIntervalMs);
    if (!CTSPIDevice::Init(providerId, lineIdBase, phoneIdBase, lineCount, phoneCount,
                           providerHandle, completionProc)) {
        return false;
    }
    // The lines start in service (the framework's default flags): a request made before the
    // first session is queued and goes out when it starts.
    IndexLinesByUser();

    installationId_ = korvex::ReadSettingString(u"InstallationId");
    userCount_ = korvex::ReadSettingDword(u"UserCount");
    server_ = korvex::ReadSettingString(u"Server");
    userName_ = korvex::ReadSettingString(u"UserName");

    auto& log = korvex::EventLog::Instance();
    log.Info(u"Init device. installationid=%s usercnt=%d", installationId_, userCount_);
    if (installationId_.empty() || userCount_ == 0) {
        log.Error(u"Can't connect. Invalid credentials. installationid=%s usercnt=%d",
                  installationId_, userCount_);
        SetAllLinesInService(false);
        return false;
    }

    reconnectTimer_ = MakeReconnectTimer();
    webSocketClient_ = MakeWebSocketClient();
    if (ScheduleReconnect(0, ReconnectFrom::kCallingThread)) return true;
    SetAllLinesInService(false);
    return false;
}

void CvxtspDevice::SetAllLinesInService(bool on) { SetLinesInService(on); }

bool CvxtspDevice::IsInSession() {
    const CEnterCriticalSection enter(sessionLock_);
    return inSession_;
}

bool CvxtspDevice::IsReconnectPending() {
    const std::lock_guard lock(reconnectMutex_);
    return reconnectPending_;
}

std::size_t CvxtspDevice::GetQueuedMessageCount() {
    const CEnterCriticalSection enter(sessionLock_);
    return outgoingQueue_.size();
}

korvex::ConnectionState CvxtspDevice::GetConnectionState() const {
    return webSocketClient_ ? webSocketClient_->State() : korvex::ConnectionState::Initial;
}
