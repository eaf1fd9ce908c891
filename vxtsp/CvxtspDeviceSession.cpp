// The session protocol: the state notices of the client and the server's messages.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/ApiClient.h"
#include "client/ApiTokenStore.h"
#include "client/EventLog.h"
#include "client/IncomingMessages.h"
#include "client/MessageFactory.h"
#include "client/MessageText.h"
#include "client/Random.h"
#include "client/TextConversion.h"
#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPILineConnection.h"
#include "framework/CTSPIRequest.h"
#include "platform/EventLogStore.h"
#include "tapi/TapiLineConstants.h"
#include "vxtsp/CvxtspDevice.h"
#include "vxtsp/ServerMessageTarget.h"

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;

namespace {

// The random delay of api-error outcome 3 and of the unknown outcomes, in seconds.
constexpr std::uint32_t kMinApiErrorDelaySeconds = 5;
constexpr std::uint32_t kMaxApiErrorDelaySeconds = 20;

std::uint64_t RandomApiErrorDelayMs() {
    return std::uint64_t{
               korvex::RandomInRange(kMinApiErrorDelaySeconds, kMaxApiErrorDelaySeconds)} *
           1000;
}

// A queued message of a call the server had told of (a call has its call id from its first
// channel event): the call may have ended while no session was up, which only the next session's
// channel list tells.
bool WaitsForChannelList(const QueuedClientMessage& record) {
    const CTSPICallAppearance* call = record.request ? record.request->GetCallInfo() : nullptr;
    return call != nullptr && call->GetCallID() != 0;
}

bool IsCallStillThere(const QueuedClientMessage& record) {
    const CTSPICallAppearance* call = record.request ? record.request->GetCallInfo() : nullptr;
    return call == nullptr || (!call->IsDeleted() && call->GetCallState() != LINECALLSTATE_IDLE);
}

// Where a queued message's id goes when it is sent: to its sender while its request waits.
AnswerRoute AnswerRouteOf(const QueuedClientMessage& record) {
    if (record.request && record.request->GetState() == REQSTATE_COMPLETED) return {};
    return record.answerRoute;
}

}  // namespace

void CvxtspDevice::OnConnectionStateChanged(korvex::ConnectionState state) {
    switch (state) {
        case korvex::ConnectionState::Connected: {
            ClientMessage request;
            request.mutable_createsessionrequest();
            SendNow(request);
            return;
        }
        case korvex::ConnectionState::Error: {
            const bool sessionLost = EndSession();
            std::uint64_t delayMs = 0;
            {
                const std::lock_guard lock(reconnectMutex_);
                if (reconnectPending_ || shuttingDown_) return;
                // A lost session is tried again at once; attempts failing before a session wait.
                if (!sessionLost) delayMs = pacing_.NextDelayMs();
            }
            const std::int32_t seconds =
                webSocketClient_ ? webSocketClient_->ReconnectSeconds() : 0;
            if (seconds > 0)
                delayMs = std::max<std::uint64_t>(delayMs, std::uint64_t(seconds) * 1000);
            // Never nested in this notice nor run on the client's I/O thread.
            ScheduleReconnect(delayMs, ReconnectFrom::kReconnectTimer);
            return;
        }
        case korvex::ConnectionState::Initial:
        case korvex::ConnectionState::Connecting:
        case korvex::ConnectionState::Disconnected:
            return;
    }
}

void CvxtspDevice::OnServerMessage(const ServerMessage& envelope) {
    // The member says once what the message is; each object is made once, by its own class.
    switch (envelope.msg_case()) {
        case ServerMessage::kCreateSessionResponse:
            // The user's information starts the session; a response without it changes nothing.
            if (envelope.createsessionresponse().has_user_info()) StartSession();
            return;
        case ServerMessage::kGetChannelListEventsResponse:
            OnChannelList(envelope);
            return;
        case ServerMessage::kApiError:
            OnApiError(envelope);
            return;
        case ServerMessage::kApiTokenRefreshEvent:
            OnApiTokenRefresh(envelope);
            return;
        case ServerMessage::kChannelEvent:
            RouteChannelEvent(*korvex::ChannelEvent::From(envelope.channelevent()));
            return;
        case ServerMessage::kFailure:
            // Only a library that registered the failure's class takes failures.
            if (korvex::MessageFactory::Instance().Create(envelope)) RouteFailure(envelope.id());
            return;
        default:
            return;  // no line takes any other message
    }
}

void CvxtspDevice::StartSession() {
    std::vector<RefPtr<CTSPIRequest>> sent;
    std::deque<QueuedClientMessage> dropped;
    bool started = false;
    {
        const CEnterCriticalSection enter(sessionLock_);
        // Under the lock: nothing is queued behind the records being sent, and nothing sent
        // directly overtakes them.
        std::deque<QueuedClientMessage> held;
        bool sendFailed = false;
        while (!outgoingQueue_.empty()) {
            QueuedClientMessage& record = outgoingQueue_.front();
            if (!IsCallStillThere(record)) {
                dropped.push_back(std::move(record));  // a dial of a call gone places nothing
            } else if (WaitsForChannelList(record)) {
                held.push_back(std::move(record));
            } else if (SendNow(record.envelope, AnswerRouteOf(record)) != 0) {
                sent.push_back(std::move(record.request));
            } else {
                sendFailed = true;
                break;
            }
            outgoingQueue_.pop_front();
        }
        outgoingQueue_.insert(outgoingQueue_.begin(), std::make_move_iterator(held.begin()),
                              std::make_move_iterator(held.end()));
        // A send that failed has reported Error and armed a new attempt: no session then, and
        // the records not sent wait for the next one.
        started = !sendFailed && GetConnectionState() == korvex::ConnectionState::Connected;
        if (started) {
            inSession_ = true;
            sessionSuspended_ = false;
            awaitingChannelList_ = !outgoingQueue_.empty();
        }
    }
    sent.clear();
    ReportDropped(std::move(dropped));
    if (!started) return;
    {
        const std::lock_guard lock(reconnectMutex_);
        pacing_.Reset();
    }
    outage_.SessionStarted();
    SetAllLinesInService(true);
    ClientMessage request;
    request.mutable_get_channel_list_events_request();
    SendNow(request);
}

bool CvxtspDevice::EndSession() {
    std::deque<QueuedClientMessage> unsent;
    {
        const CEnterCriticalSection enter(sessionLock_);
        if (!inSession_ && !sessionSuspended_) return false;
        inSession_ = false;
        sessionSuspended_ = false;
        // Every call is about to go IDLE: no queued message has a call left to act on.
        unsent.swap(outgoingQueue_);
    }
    SetAllLinesInService(false);
    // Before the calls go IDLE: a call's first state, IDLE, would tell TAPI that the make-call
    // whose dial never went out had placed it.
    ReportDropped(std::move(unsent));
    SetAllCallsIdle();
    return true;
}

void CvxtspDevice::SuspendSession() {
    const CEnterCriticalSection enter(sessionLock_);
    if (!inSession_) return;
    inSession_ = false;
    sessionSuspended_ = true;
}

void CvxtspDevice::SetAllCallsIdle() {
    if (IsInSession()) return;
    for (std::size_t index = 0;; ++index) {
        CTSPILineConnection* line = GetLineByIndex(index);
        if (line == nullptr) return;
        // Referenced under their address locks; their states change after those are dropped.
        for (const auto& call : line->GetCalls()) {
            call->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
        }
    }
}

void CvxtspDevice::OnChannelList(const ServerMessage& envelope) {
    std::vector<std::shared_ptr<korvex::ChannelEvent>> events;
    for (const auto& element : envelope.get_channel_list_events_response().channel_events()) {
        events.push_back(korvex::ChannelEvent::From(element));
    }
    // Calls that ended while no session was up end first, so that no channel of the list is
    // taken for one of them.
    for (ServerMessageTarget* target : targets_) {
        if (target != nullptr) target->EndCallsMissingFrom(events);
    }
    for (const std::shared_ptr<korvex::ChannelEvent>& event : events) RouteChannelEvent(*event);
    SendMessagesHeldForChannelList();
}

void CvxtspDevice::SendMessagesHeldForChannelList() {
    std::vector<RefPtr<CTSPIRequest>> sent;  // let go after the lock
    std::deque<QueuedClientMessage> dropped;
    {
        const CEnterCriticalSection enter(sessionLock_);
        if (!inSession_ || !awaitingChannelList_) return;
        while (!outgoingQueue_.empty()) {
            QueuedClientMessage& record = outgoingQueue_.front();
            if (!IsCallStillThere(record)) {
                dropped.push_back(std::move(record));
            } else if (SendNow(record.envelope, AnswerRouteOf(record)) != 0) {
                sent.push_back(std::move(record.request));
            } else {
                break;  // the send reported Error: the rest waits for the next session
            }
            outgoingQueue_.pop_front();
        }
        if (outgoingQueue_.empty()) awaitingChannelList_ = false;
    }
    sent.clear();
    ReportDropped(std::move(dropped));
}

void CvxtspDevice::IndexLinesByUser() {
    targets_.clear();
    lineByUser_.clear();
    linesWithoutUser_.clear();
    for (std::size_t index = 0;; ++index) {
        CTSPILineConnection* line = GetLineByIndex(index);
        if (line == nullptr) break;
        auto* target = dynamic_cast<ServerMessageTarget*>(line);
        targets_.push_back(target);
        if (target == nullptr) continue;
        target->SetOutbox(this);
        const std::u16string_view user = target->ChannelUserName();
        if (user.empty()) {
            linesWithoutUser_.push_back(index);
        } else {
            lineByUser_.emplace(std::u16string(user), index);  // the first line of a name stays
        }
    }
    sentIndex_.Reserve(targets_.size());
}

void CvxtspDevice::RouteChannelEvent(const korvex::ChannelEvent& event) {
    const vxtsp::LineMessage message = vxtsp::LineMessage::Of(event);
    // A line that names a user takes exactly that user's events: only the line of the event's
    // user, and the lines that name none, can take it. Lower indexes are asked first.
    const auto found = lineByUser_.find(event.userName);
    const std::size_t named = found != lineByUser_.end() ? found->second : SIZE_MAX;
    bool namedAsked = named == SIZE_MAX;
    for (const std::size_t index : linesWithoutUser_) {
        if (!namedAsked && named < index) {
            namedAsked = true;
            if (targets_[named]->OnServerMessage(message)) return;
        }
        if (targets_[index]->OnServerMessage(message)) return;
    }
    if (!namedAsked) targets_[named]->OnServerMessage(message);
}

void CvxtspDevice::RouteFailure(std::uint64_t answeredId) {
    if (ServerMessageTarget* line = sentIndex_.LineAnswering(answeredId)) {
        line->OnServerMessage(vxtsp::LineMessage::FailureAnswering(answeredId));
    }
}

void CvxtspDevice::OnApiError(const ServerMessage& envelope) {
    using Outcome = kx::proto::api::ApiError;
    const auto& error = envelope.apierror();
    auto& log = korvex::EventLog::Instance();
    switch (static_cast<int>(error.outcome())) {
        case Outcome::OUTCOME_RETRY_LATER: {
            // A negative delay is ignored rather than read as some 49 days; a longer one than
            // the client ever waits is cut to that.
            if (error.retry_later() <= 0) return;
            const std::uint64_t delayMs =
                std::uint64_t(std::min(error.retry_later(), korvex::kMaxRetryLaterSeconds)) * 1000;
            if (ScheduleReconnect(delayMs, ReconnectFrom::kReconnectTimer)) {
                NoteLongWait(error.retry_later(), delayMs);
            }
            return;
        }
        case Outcome::OUTCOME_REAUTHENTICATE:
            log.Error(u"Authentication failed. Reauthentication required.");
            korvex::WriteApiToken({});
            if (webSocketClient_) webSocketClient_->SetApiToken({});
            return;
        case Outcome::OUTCOME_RETRY_AFTER_RANDOM_DELAY:
            ScheduleReconnect(RandomApiErrorDelayMs(), ReconnectFrom::kReconnectTimer);
            log.Error(u"Received api error, retrying after a random delay.");
            return;
        case Outcome::OUTCOME_CLIENT_TOO_OLD:
            log.Error(u"Authentication failed. Client version not supported.");
            korvex::WriteApiToken({});
            if (webSocketClient_) webSocketClient_->SetApiToken({});
            return;
        default:
            korvex::WriteApiToken({});
            ScheduleReconnect(RandomApiErrorDelayMs(), ReconnectFrom::kReconnectTimer);
            // Only what the entry can show is formatted: an envelope of megabytes would otherwise
            // take many times its size as text.
            log.Error(u"Received unknown api error: %s",
                      korvex::Utf8ToWide(
                          korvex::BoundedTextForm(envelope, platform::kMaxEventStringChars)));
            return;
    }
}

void CvxtspDevice::OnApiTokenRefresh(const ServerMessage& envelope) {
    const std::string& token = envelope.apitokenrefreshevent().api_token();
    auto& log = korvex::EventLog::Instance();
    if (korvex::WriteApiToken(token)) {
        log.Info(u"Received ApiTokenRefreshEvent, updated AuthToken.");
    } else {
        log.Error(u"Received ApiTokenRefreshEvent, but failed to update AuthToken in registry");
    }
    if (webSocketClient_) webSocketClient_->SetApiToken(token);
}
