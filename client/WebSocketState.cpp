#include "client/WebSocketState.h"

#include <algorithm>
#include <utility>

#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex {

using platform::CriticalSectionGuard;
using platform::net::WebSocketBufferKind;
using platform::net::WebSocketFailure;

WebSocketState::WebSocketState(ServerMessageHandler messageHandler,
                               ConnectionStateHandler stateHandler)
    : messageHandler_(std::move(messageHandler)), stateHandler_(std::move(stateHandler)) {}

void WebSocketState::OnReadCompleteLocked(const SocketNotices& from,
                                          std::span<const std::uint8_t> bytes,
                                          WebSocketBufferKind kind) {
    receiveOutstanding_ = false;
    const bool binary =
        kind == WebSocketBufferKind::BinaryFragment || kind == WebSocketBufferKind::BinaryMessage;
    if (binary && bytes.size() > maxMessageBytes.load() - std::min(reassembly_.size(),
                                                                     maxMessageBytes.load())) {
        // The transport closes such a message with 1009 itself; whatever transport delivers
        // it, the client gathers no more and ends the session.
        DropSocket();
        ReportError(ErrorReport::OnlyWithHandler);
        return;
    }
    switch (kind) {
        case WebSocketBufferKind::BinaryFragment:
            reassembly_.insert(reassembly_.end(), bytes.begin(), bytes.end());
            break;
        case WebSocketBufferKind::BinaryMessage: {
            reassembly_.insert(reassembly_.end(), bytes.begin(), bytes.end());
            auto envelope = DecodeServerMessage(reassembly_);
            reassembly_.clear();  // emptied, not freed: the next message reuses the capacity
            // An envelope that does not decode is dropped; the connection stays up.
            if (envelope && messageHandler_) messageHandler_(*std::move(envelope));
            break;
        }
        case WebSocketBufferKind::TextMessage:
        case WebSocketBufferKind::TextFragment:
            // The server speaks binary only. A text message is discarded here rather than
            // gathered, so it cannot spoil the binary message that follows it.
            break;
    }
    // The handler may have closed or replaced the socket; the new one reads after its first
    // write completes.
    if (from.IsAttachedLocked()) PostReceiveLocked();
}

void WebSocketState::OnWriteCompleteLocked() { PostReceiveLocked(); }

void WebSocketState::OnFailureLocked(WebSocketFailure failure) {
    // A time-out, a broken connection and a close from the server all end the session: the
    // owner hears Error and connects again.
    switch (failure) {
        case WebSocketFailure::TimedOut:
        case WebSocketFailure::ConnectionBroken:
        case WebSocketFailure::ClosedByServer:
        case WebSocketFailure::MessageTooBig:
            ReportError(ErrorReport::OnlyWithHandler);
            break;
    }
}

void WebSocketState::PostReceiveLocked() {
    if (receiveOutstanding_ || !socket_) return;
    receiveOutstanding_ = socket_->Receive(WebSocketReceiveBufferSize);
}

void WebSocketState::InstallSocket(std::unique_ptr<platform::net::WebSocket> socket,
                                   std::shared_ptr<SocketNotices> notices) {
    CriticalSectionGuard guard(socketLock);
    DropSocket();
    socket_ = std::move(socket);
    notices_ = std::move(notices);
}

void WebSocketState::DropSocket() {
    std::unique_ptr<platform::net::WebSocket> closing;
    CriticalSectionGuard guard(socketLock);
    if (notices_) notices_->DetachLocked();
    notices_.reset();
    closing = std::move(socket_);
    receiveOutstanding_ = false;
    // Pieces of a message the old connection never finished must not prefix the first message
    // of the next one.
    reassembly_.clear();
}  // `closing` is destroyed here, after the lock: destroying a socket closes it

bool WebSocketState::SendLocked(std::vector<std::uint8_t> bytes) {
    return socket_ && socket_->SendBinary(std::move(bytes));
}

void WebSocketState::ReportError(ErrorReport report) {
    if (!stateHandler_ && report == ErrorReport::OnlyWithHandler) return;
    {
        // Tested and set in one step, so two failures at once notify once.
        CriticalSectionGuard guard(stateLock);
        if (state.load() == ConnectionState::Error) return;
        state.store(ConnectionState::Error);
    }
    if (stateHandler_) stateHandler_(ConnectionState::Error);
}

void WebSocketState::SetAndNotify(ConnectionState next) {
    {
        CriticalSectionGuard guard(stateLock);
        state.store(next);
    }
    if (stateHandler_) stateHandler_(next);
}

void SocketNotices::OnReadComplete(std::span<const std::uint8_t> bytes, WebSocketBufferKind kind) {
    const auto state = state_.lock();
    if (!state) return;
    CriticalSectionGuard guard(state->socketLock);
    if (attached_) state->OnReadCompleteLocked(*this, bytes, kind);
}

void SocketNotices::OnWriteComplete() {
    const auto state = state_.lock();
    if (!state) return;
    CriticalSectionGuard guard(state->socketLock);
    if (attached_) state->OnWriteCompleteLocked();
}

void SocketNotices::OnFailure(WebSocketFailure failure) {
    const auto state = state_.lock();
    if (!state) return;
    CriticalSectionGuard guard(state->socketLock);
    if (attached_) state->OnFailureLocked(failure);
}

}  // namespace korvex
