#include "client/WebSocketState.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex {

using platform::net::WebSocketBufferKind;
using platform::net::WebSocketFailure;

namespace {

// The innermost admission of the calling thread, the head of its chain: a handler may close its
// own client (or one whose handler it runs inside), which must not wait for itself. A plain
// pointer, so the thread-local block has nothing to destroy at thread exit (a thread-local with
// a destructor would keep the loaded library from ever being unloaded).
constinit thread_local WebSocketState::Admission* innermostAdmission = nullptr;

}  // namespace

// ---- Handler gate ----------------------------------------------------------------------------

WebSocketState::Admission::Admission(WebSocketState& owner)
    : owner_(owner), generation_(owner.gate_.Enter()), outer_(innermostAdmission) {
    innermostAdmission = this;
}

WebSocketState::Admission::~Admission() {
    // Usually the innermost one; an admission held in an optional may end out of order.
    Admission** link = &innermostAdmission;
    while (*link != nullptr && *link != this) link = &(*link)->outer_;
    if (*link == this) *link = outer_;
    owner_.gate_.Leave();
}

std::uint64_t WebSocketState::HandlerGate::Enter() {
    const std::lock_guard lock(mutex_);
    ++admitted_;
    return generation_;
}

void WebSocketState::HandlerGate::Leave() {
    {
        const std::lock_guard lock(mutex_);
        --admitted_;
    }
    left_.notify_all();
}

bool WebSocketState::HandlerGate::IsOpen(std::uint64_t generation) {
    const std::lock_guard lock(mutex_);
    return generation == generation_;
}

void WebSocketState::CloseGateAndWait() {
    // Only this thread changes its own chain, so it is read without the gate's lock.
    std::size_t own = 0;
    for (const Admission* held = innermostAdmission; held != nullptr; held = held->outer_) {
        if (&held->owner_ == this) ++own;
    }
    gate_.CloseAndWait(own);
}

void WebSocketState::HandlerGate::CloseAndWait(std::size_t heldHere) {
    std::unique_lock lock(mutex_);
    ++generation_;
    left_.wait(lock, [&] { return admitted_ <= heldHere; });
}

// ---- Notices -----------------------------------------------------------------------------

WebSocketState::WebSocketState(ServerMessageHandler messageHandler,
                               ConnectionStateHandler stateHandler)
    : messageHandler_(std::move(messageHandler)), stateHandler_(std::move(stateHandler)) {}

struct WebSocketState::ReadOutcome {
    std::optional<kx::proto::message::ServerMessage> envelope;  // a whole message that decoded
    bool tooBig = false;                                        // the session ends
};

WebSocketState::ReadOutcome WebSocketState::GatherLockHeld(std::span<const std::uint8_t> bytes,
                                                           WebSocketBufferKind kind) {
    ReadOutcome outcome;
    switch (kind) {
        case WebSocketBufferKind::BinaryFragment:
        case WebSocketBufferKind::BinaryMessage: {
            const std::size_t limit = maxMessageBytes.load();
            if (bytes.size() > limit - std::min(reassembly_.size(), limit)) {
                // The transport closes such a message with 1009 itself; whatever transport
                // delivers it, the client gathers no more and ends the session.
                outcome.tooBig = true;
                return outcome;
            }
            reassembly_.insert(reassembly_.end(), bytes.begin(), bytes.end());
            if (kind == WebSocketBufferKind::BinaryFragment) return outcome;
            // An envelope that does not decode is dropped; the connection stays up.
            outcome.envelope = DecodeServerMessage(reassembly_);
            reassembly_.clear();  // emptied, not freed: the next message reuses the capacity
            return outcome;
        }
        case WebSocketBufferKind::TextMessage:
        case WebSocketBufferKind::TextFragment:
            // The server speaks binary only. A text message is discarded here rather than
            // gathered, so it cannot spoil the binary message that follows it.
            return outcome;
    }
    return outcome;
}

void WebSocketState::OnReadComplete(const SocketNotices& from, std::span<const std::uint8_t> bytes,
                                    WebSocketBufferKind kind) {
    ReadOutcome outcome;
    std::unique_ptr<platform::net::WebSocket> closing;
    std::optional<Admission> admission;
    {
        const std::scoped_lock guard(socketLock);
        if (!from.IsAttachedLockHeld()) return;
        receiveOutstanding_ = false;
        outcome = GatherLockHeld(bytes, kind);
        if (outcome.tooBig) {
            DetachLockHeld();
            closing = std::move(socket_);
        }
        admission.emplace(*this);
    }
    if (outcome.tooBig) {
        closing.reset();  // closes the socket; never waits for its I/O thread
        ReportError(*admission, ErrorReport::OnlyWithHandler);
        return;
    }
    if (outcome.envelope && messageHandler_ && admission->IsOpen()) {
        messageHandler_(*std::move(outcome.envelope));
    }
    admission.reset();
    // The handler may have closed or replaced the socket; the new one reads after its first
    // write completes. The socket's notices come one at a time, so the next message is read only
    // after this one's handler has returned.
    const std::scoped_lock guard(socketLock);
    if (from.IsAttachedLockHeld()) PostReceiveLockHeld();
}

void WebSocketState::OnWriteComplete(const SocketNotices& from) {
    const std::scoped_lock guard(socketLock);
    if (from.IsAttachedLockHeld()) PostReceiveLockHeld();
}

void WebSocketState::OnFailure(const SocketNotices& from, WebSocketFailure failure) {
    std::optional<Admission> admission;
    {
        const std::scoped_lock guard(socketLock);
        if (!from.IsAttachedLockHeld()) return;
        admission.emplace(*this);
    }
    // A time-out, a broken connection, a close from the server and a message beyond the bound
    // all end the session: the owner hears Error and connects again.
    switch (failure) {
        case WebSocketFailure::TimedOut:
        case WebSocketFailure::ConnectionBroken:
        case WebSocketFailure::ClosedByServer:
        case WebSocketFailure::MessageTooBig:
            ReportError(*admission, ErrorReport::OnlyWithHandler);
            break;
    }
}

// ---- Socket ------------------------------------------------------------------------------

void WebSocketState::PostReceiveLockHeld() {
    if (receiveOutstanding_ || !socket_) return;
    receiveOutstanding_ = socket_->Receive(WebSocketReceiveBufferSize);
}

void WebSocketState::InstallSocket(std::unique_ptr<platform::net::WebSocket> socket,
                                   std::shared_ptr<SocketNotices> notices) {
    std::unique_ptr<platform::net::WebSocket> closing;
    const std::scoped_lock guard(socketLock);
    DetachLockHeld();
    closing = std::move(socket_);
    socket_ = std::move(socket);
    notices_ = std::move(notices);
}  // `closing` is destroyed here, after the lock: destroying a socket closes it

void WebSocketState::DetachLockHeld() {
    if (notices_) notices_->DetachLockHeld();
    notices_.reset();
    receiveOutstanding_ = false;
    // Pieces of a message the old connection never finished must not prefix the first message
    // of the next one.
    reassembly_.clear();
}

void WebSocketState::Close() {
    std::unique_ptr<platform::net::WebSocket> closing;
    {
        const std::scoped_lock guard(socketLock);
        DetachLockHeld();
        closing = std::move(socket_);
    }
    closing.reset();  // destroying a socket closes it; it never waits for its I/O thread
    CloseGateAndWait();
}

bool WebSocketState::SendLockHeld(std::vector<std::uint8_t> bytes) {
    return socket_ && socket_->SendBinary(std::move(bytes));
}

// ---- State ----------------------------------------------------------------------------------

void WebSocketState::ReportError(const Admission& admission, ErrorReport report) {
    if (!stateHandler_ && report == ErrorReport::OnlyWithHandler) return;
    {
        // Tested and set in one step, so two failures at once notify once.
        const std::scoped_lock guard(stateLock);
        if (!admission.IsOpen() || state.load() == ConnectionState::Error) return;
        state.store(ConnectionState::Error);
    }
    if (stateHandler_ && admission.IsOpen()) stateHandler_(ConnectionState::Error);
}

void WebSocketState::SetAndNotify(const Admission& admission, ConnectionState next) {
    {
        const std::scoped_lock guard(stateLock);
        if (!admission.IsOpen()) return;
        state.store(next);
    }
    if (stateHandler_ && admission.IsOpen()) stateHandler_(next);
}

void SocketNotices::OnReadComplete(std::span<const std::uint8_t> bytes, WebSocketBufferKind kind) {
    if (const auto state = state_.lock()) state->OnReadComplete(*this, bytes, kind);
}

void SocketNotices::OnWriteComplete() {
    if (const auto state = state_.lock()) state->OnWriteComplete(*this);
}

void SocketNotices::OnFailure(WebSocketFailure failure) {
    if (const auto state = state_.lock()) state->OnFailure(*this, failure);
}

}  // namespace korvex
