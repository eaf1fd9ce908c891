/*
 * Plays the telephone server's WebSocket side for tests: sessions register through Opened and
 * Ended, every decoded client envelope passes through OnClientMessage, and tests push output with
 * the Send family, which always targets the most recently opened session. OnClientMessage records
 * each request, then applies any injected refusal or hold, and otherwise answers from the
 * configured user information, user list and channels or hands call-control requests to the
 * channel model. Configuration, records and the session list share one mutex. The condition
 * variable is notified whenever a record or session state changes, which wakes the WaitFor
 * functions. Posting, the observer and the model all run after that mutex is released.
 */
#include "tools/simsession/WebSocketSessions.h"

#include <algorithm>

#include "tools/simsession/CallControl.h"

namespace vxsim {

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;

namespace {

// Sizes the buffer to exactly ByteSizeLong before serializing, so the vector holds the envelope
// and nothing more.
std::vector<std::uint8_t> Encode(const ServerMessage& message) {
    std::vector<std::uint8_t> bytes(message.ByteSizeLong());
    message.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

}  // namespace

// Until SetUserInfo replaces it, a createSessionResponse carries user information whose identity
// has only the extension "100".
WebSocketSessions::WebSocketSessions() { userInfo_.mutable_identity()->set_extension("100"); }

void WebSocketSessions::SetTokenCheck(TokenCheck check) {
    std::lock_guard lock(mutex_);
    tokenCheck_ = std::move(check);
}

void WebSocketSessions::SetUserInfo(kx::proto::legacy::UserInfo info) {
    std::lock_guard lock(mutex_);
    userInfo_ = std::move(info);
}

void WebSocketSessions::SetUsers(std::vector<DirectoryUser> users) {
    std::lock_guard lock(mutex_);
    users_ = std::move(users);
}

void WebSocketSessions::SetChannels(std::vector<kx::proto::legacy::ChannelEvent> channels) {
    std::lock_guard lock(mutex_);
    channels_ = std::move(channels);
}

void WebSocketSessions::SetChannelModel(std::shared_ptr<ChannelModel> model) {
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
}

void WebSocketSessions::SetRequestObserver(
    std::function<void(const RecordedClientMessage&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Replaces any earlier refusal setup rather than adding to it. For example, with count 2, the
// first two matching requests get the failure followed by `then`, and the third is handled
// normally again.
void WebSocketSessions::RefuseRequests(ClientMessage::MsgCase member, std::size_t count,
                                       std::string text, std::vector<ServerMessage> then) {
    std::lock_guard lock(mutex_);
    refusedMember_ = member;
    refusalsLeft_ = count;
    refusalText_ = std::move(text);
    afterRefusal_ = std::move(then);
}

// Turning the hold on only sets the flag. Turning it off takes the kept request ids and the
// current user information under the lock, then answers each id in arrival order. If no session is
// open at that point, Send returns false and those answers are dropped, because the list has
// already been cleared.
void WebSocketSessions::HoldSessionStarts(bool hold) {
    std::vector<std::uint64_t> kept;
    kx::proto::legacy::UserInfo info;
    {
        std::lock_guard lock(mutex_);
        holdSessionStarts_ = hold;
        if (hold) return;
        kept = std::move(heldSessionStarts_);
        heldSessionStarts_.clear();
        info = userInfo_;
    }
    // Send goes through PostToLatest, which takes mutex_ again, so this loop has to run after the
    // lock scope ends.
    for (const std::uint64_t id : kept) {
        ServerMessage answer;
        answer.set_id(id);
        *answer.mutable_createsessionresponse()->mutable_user_info() = info;
        Send(answer);
    }
}

std::vector<RecordedUpgrade> WebSocketSessions::Upgrades() const {
    std::lock_guard lock(mutex_);
    return upgrades_;
}

std::vector<RecordedClientMessage> WebSocketSessions::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<RecordedClientMessage> WebSocketSessions::WaitFor(ClientMessage::MsgCase member,
                                                                std::chrono::milliseconds timeout,
                                                                std::size_t occurrence) const {
    std::unique_lock lock(mutex_);
    std::optional<RecordedClientMessage> found;
    // The predicate rescans every record on each wake-up and counts only entries of `member`,
    // across all sessions. For example, with occurrence 2, the second matching record is returned
    // even if other kinds lie between them. An occurrence of 0 can never match, so that call waits
    // out its time-out.
    changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& record : received_) {
            if (record.member == member && ++seen == occurrence) {
                found = record;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool WebSocketSessions::WaitForSessions(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // accepted_ only grows, so this counts every session opened since construction, including ones
    // already ended.
    return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

bool WebSocketSessions::WaitForLatestEnded(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return latestEnded_; });
}

bool WebSocketSessions::Send(const ServerMessage& message) {
    return PostToLatest({SessionOutput::Kind::kBinary, Encode(message), 0});
}

bool WebSocketSessions::SendBytes(std::vector<std::uint8_t> bytes) {
    return PostToLatest({SessionOutput::Kind::kBinary, std::move(bytes), 0});
}

bool WebSocketSessions::SendText(std::string text) {
    return PostToLatest({SessionOutput::Kind::kText, {text.begin(), text.end()}, 0});
}

// A frame size of 0 is raised to 1, so the session never gets a zero frame length.
bool WebSocketSessions::SendInFrames(const ServerMessage& message, std::size_t frameBytes) {
    return PostToLatest(
        {SessionOutput::Kind::kFrames, Encode(message), std::max<std::size_t>(frameBytes, 1)});
}

bool WebSocketSessions::SendClose() { return PostToLatest({SessionOutput::Kind::kClose, {}, 0}); }

bool WebSocketSessions::Disconnect() {
    return PostToLatest({SessionOutput::Kind::kDisconnect, {}, 0});
}

void WebSocketSessions::RefuseUpgrades(unsigned status) {
    std::lock_guard lock(mutex_);
    refusalStatus_ = status;
}

unsigned WebSocketSessions::InjectedUpgradeRefusal() const {
    std::lock_guard lock(mutex_);
    return refusalStatus_;
}

bool WebSocketSessions::AcceptsToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    // An empty token is refused before the check runs, and with no check set every token is
    // refused.
    return !token.empty() && tokenCheck_ && tokenCheck_(token);
}

void WebSocketSessions::RecordUpgrade(RecordedUpgrade upgrade) {
    std::lock_guard lock(mutex_);
    upgrades_.push_back(std::move(upgrade));
    changed_.notify_all();
}

void WebSocketSessions::Opened(std::weak_ptr<SessionLink> session) {
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(session));
    ++accepted_;
    // A newly opened session becomes the latest, so the ended flag is reset for it.
    latestEnded_ = false;
    changed_.notify_all();
}

// Only the end of the latest session sets the flag. An earlier session ending does not, unless the
// latest one's weak pointer has already expired, which also counts as ended.
void WebSocketSessions::Ended(const SessionLink* session) {
    std::lock_guard lock(mutex_);
    if (!sessions_.empty()) {
        const auto latest = sessions_.back().lock();
        if (!latest || latest.get() == session) latestEnded_ = true;
    }
    changed_.notify_all();
}

// The record is stored and waiters are woken before any answer is built. The model, observer and
// channel list are copied under the lock so they can be used after it is released.
std::vector<ServerMessage> WebSocketSessions::OnClientMessage(const ClientMessage& message) {
    RecordedClientMessage record{message.id(), message.msg_case(), message};
    std::shared_ptr<ChannelModel> model;
    std::function<void(const RecordedClientMessage&)> observer;
    std::vector<kx::proto::legacy::ChannelEvent> channels;
    std::vector<ServerMessage> refusal;
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        received_.push_back(record);
        changed_.notify_all();
        model = model_;
        observer = observer_;
        channels = channels_;
        // An active refusal takes precedence over holding. A refused createSessionRequest is
        // answered with the failure and is never queued as a held start.
        if (refusalsLeft_ > 0 && message.msg_case() == refusedMember_) {
            --refusalsLeft_;
            refusal = ToEnvelopes(ModelOutcome{{}, refusalText_}, message.id());
            refusal.insert(refusal.end(), afterRefusal_.begin(), afterRefusal_.end());
        } else if (holdSessionStarts_ && message.has_createsessionrequest()) {
            heldSessionStarts_.push_back(message.id());
            held = true;
        }
    }
    // The observer runs for every message, including held and refused ones.
    if (observer) observer(record);
    if (held) return {};
    if (!refusal.empty()) return refusal;

    // The three requests the server answers itself, then the call-control ones.
    ServerMessage answer;
    answer.set_id(message.id());
    if (message.has_createsessionrequest()) {
        // Locks again because SetUserInfo may change userInfo_ at any time after the first scope.
        std::lock_guard lock(mutex_);
        *answer.mutable_createsessionresponse()->mutable_user_info() = userInfo_;
    } else if (message.has_findusers()) {
        std::lock_guard lock(mutex_);
        auto* list = answer.mutable_userentrylist();
        for (const auto& user : users_) {
            auto* entry = list->add_userentries();
            entry->set_username(user.userName);
            entry->set_display_name(user.displayName);
            entry->set_extension(user.extension);
        }
    } else if (message.has_get_channel_list_events_request()) {
        // The configured channels come first, followed by the model's live channels. Both are
        // copies, so neither the model nor channels_ is changed.
        if (model) {
            for (auto& channel : model->ChannelList()) channels.push_back(std::move(channel));
        }
        auto* list = answer.mutable_get_channel_list_events_response();
        for (const auto& channel : channels) *list->add_channel_events() = channel;
    } else if (model) {
        // Any other request goes to the model. When CarryOut yields nothing, the request gets no
        // answer at all.
        const std::optional<ModelOutcome> outcome = CarryOut(*model, message);
        if (!outcome) return {};
        return ToEnvelopes(*outcome, message.id());
    } else {
        return {};
    }
    return {answer};
}

// The session pointer is locked out of the weak pointer under the mutex, and Post is called after
// the mutex is released. Returns false when no session has opened, when the latest has ended, or
// when it has already been destroyed.
bool WebSocketSessions::PostToLatest(SessionOutput output) {
    std::shared_ptr<SessionLink> latest;
    {
        std::lock_guard lock(mutex_);
        if (sessions_.empty() || latestEnded_) return false;
        latest = sessions_.back().lock();
    }
    if (!latest) return false;
    latest->Post(std::move(output));
    return true;
}

}  // namespace vxsim
