// The provider's line: one user of the telephone system.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/CTSPILineConnection.h"
#include "framework/RefPtr.h"
#include "message.pb.h"
#include "vxtsp/LineMessages.h"
#include "vxtsp/ServerMessageTarget.h"
#include "vxtsp/SessionOutbox.h"

class CTSPIRequest;
class CvxtspCall;

// A line for one configured user: the user's name on the server (sent in every message, and by
// which the line knows its channel events), the extension that becomes its one address's
// number, and the request-handler table through which TAPI's make-call, answer, hold, unhold,
// pickup, drop, dial and set-call-data requests run. The handlers send their messages through
// the device (SendOrQueue) and complete from the server's answers, the channel events and a
// 10000 ms time-out counted on the process clock's ticks. No request reports success for a
// message that never reached the server.
//
// Lifetime: made by class name (the factory in CvxtspLine.cpp) by the device's Init, which
// keeps it until the device goes; InitLine runs before the device offers it any message.
//
// Thread-safe. TAPI's threads (requests queued on an idle line), the client's I/O thread
// (OnServerMessage, with no lock held), the device's interval timer
// (OnTimer) and any thread that completes a request run the handlers, so passes of the head
// request can run at once. The user name and extension are set by InitLine and only read
// afterwards. `pendingMessageId_` and `sentMessageId_` are atomic words, written by the send
// path before the message's bytes reach the socket (or when a queued message goes out at the
// session start), so an answer read on the I/O thread always finds them. The handlers decide
// and change their request's state under `passMutex_`, a leaf held for nothing else: never
// while a message is sent, a call changes or a request completes.
// `pickupMutex_`, a leaf too, guards the pickup that waits for its channel.
class CvxtspLine : public CTSPILineConnection, public ServerMessageTarget {
public:
    static constexpr const char* kClassName = "CvxtspLine";
    // A request that sent its message and hears nothing for this long fails.
    static constexpr DWORD kRequestTimeoutMs = 10000;
    // Request states of the handlers.
    static constexpr DWORD kStateSent = 1;     // the handler's message went out (or was queued)
    static constexpr DWORD kStateRinging = 3;  // make-call: the call rings; TAPI has been told

    CvxtspLine();
    ~CvxtspLine() override;

    // Interface
    // The framework's line, then the user's settings (User<index> below the provider name),
    // the one address with the extension, and the provider's capabilities.
    void InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) override;
    // The line may always be opened.
    bool OpenDevice() override;
    // A channel event no request consumed goes to its call (created for a ringing or busy
    // channel no call knows); a call left IDLE gets a drop queued. Always true.
    bool OnUnsolicitedMessage(const void* data) override;
    // One pass of the head request without a message: the time-outs.
    void OnTimer() override;
    const RequestMapEntry* GetRequestMap() const override;
    const RequestHandlerMap* GetRequestHandlerMap() const override;
    // Takes a channel event of this line's user, or a failure answering the pending dial, and
    // runs it through the queue (ReceiveData). True when taken.
    bool OnServerMessage(const vxtsp::LineMessage& message) override;
    // The user name: the device hands this user's channel events straight to this line.
    std::u16string_view ChannelUserName() const override { return userName_; }
    void SetOutbox(SessionOutbox* outbox) override { outbox_.store(outbox); }
    // The calls the server had told of (they have a channel or phone call) that no channel of
    // the user in the list names: their requests fail, they go DISCONNECTED then IDLE.
    void EndCallsMissingFrom(
        const std::vector<std::shared_ptr<korvex::ChannelEvent>>& channels) override;
    // The request's message never reached the server: the request and the other requests of its
    // call fail, and the call, if TAPI has seen it, goes DISCONNECTED then IDLE.
    void OnQueuedMessageDropped(CTSPIRequest& request) override;

    // The first live provider call on the line's addresses that the event belongs to
    // (vxtsp::EventMatchesCall, and not on a channel that hung up on the call), with a
    // reference of the caller's own; empty when none.
    RefPtr<CvxtspCall> FindCall(const korvex::ChannelEvent& event);

    const std::u16string& GetUserName() const { return userName_; }
    const std::u16string& GetExtension() const { return extension_; }
    std::uint64_t GetPendingMessageId() const { return pendingMessageId_.load(); }

protected:
    // The outbox's SendOrQueue: the envelope's id, or 0 when queued or not sent (also without
    // an outbox). `sentId`, when given, learns the id before any answer can be read.
    virtual std::uint64_t SendOrQueue(kx::proto::message::ClientMessage& envelope,
                                      CTSPIRequest* request, SentMessageId* sentId);
    // The outbox's PurgeQueuedMessages.
    virtual void PurgeQueuedMessages(CTSPIRequest* request);

private:
    // The handlers of the table; `message` is the message of the pass, or null.
    using LineHandler = bool (CvxtspLine::*)(CTSPIRequest*, const vxtsp::LineMessage*);
    // The table's entry for a handler: the pass's data seen as its message, in one place.
    template <LineHandler Member>
    static bool Run(CTSPIConnection& connection, CTSPIRequest* request, const void* data) {
        return (static_cast<CvxtspLine&>(connection).*Member)(request,
                                                                vxtsp::LineMessageOf(data));
    }
    bool OnMakeCall(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnAnswer(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnHold(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnUnhold(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnPickup(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnDropCall(CTSPIRequest* request, const vxtsp::LineMessage* message);
    bool OnDial(CTSPIRequest* request, const vxtsp::LineMessage* message);

    // What a make-call or drop pass does, decided (and the request's state changed) under
    // passMutex_.
    enum class Step { kNone, kSend, kComplete, kTellPlaced, kStayPlaced, kTimeOut, kFail };
    Step DecideMakeCallStep(CTSPIRequest* request, const vxtsp::LineMessage* message);
    // Answer, hold, unhold, pickup: send once; complete once the message has gone out, fail when
    // the call ended before it did (or, `timesOut`, past the time-out).
    Step DecideSendStep(CTSPIRequest* request, bool timesOut);
    // Whether the running make-call's dial has reached the server.
    bool DialWentOut(const CTSPIRequest* request);
    Step DecideDropStep(CTSPIRequest* request, const korvex::ChannelEvent* answer);
    // How a request of one message completes once that message went out.
    struct SendRules {
        bool completesAtOnce;  // in the pass that sent it, when it went out at once
        bool timesOut;         // it fails after kRequestTimeoutMs unsent
    };
    // Hold, unhold and pickup: done in the pass that sent their message when it went out at
    // once; failed after the time-out unsent.
    static constexpr SendRules kHoldRules{.completesAtOnce = true, .timesOut = true};
    // Answer, hold, unhold and pickup: `send` once (false: nothing to send, the request fails);
    // 0 once the message went out.
    template <typename Send>
    bool RunSendAndComplete(CTSPIRequest* request, SendRules rules, Send&& send);
    bool TimedOut(const CTSPIRequest* request) const;
    // Queues a drop of the framework's own for a call that went IDLE.
    void QueueDropOf(CvxtspCall* call);
    // A call that ended without the server saying so: its requests fail, and unless that took it
    // back (a call TAPI has seen no state of) it goes DISCONNECTED then IDLE and gets a drop.
    void EndCallUnheard(CTSPICallAppearance& call);
    // Whether a channel event of the line's user belongs to the call a make-call places: an
    // outbound event, on the call's channel or phone call once the call knows them.
    static bool IsOfOutgoingCall(const korvex::ChannelEvent& event, CvxtspCall& call);

    // The call of a pickup that was sent: the first inbound ringing or busy channel of the user
    // that no call knows, within kRequestTimeoutMs, is applied to it rather than offered as a
    // new call. A pickup that brings no channel in that time leaves its call IDLE.
    void AwaitPickedUpChannel(CvxtspCall* call);
    RefPtr<CvxtspCall> TakePickedUpCallFor(const korvex::ChannelEvent& event);
    // A live call that no channel event has reached yet.
    static bool HasNoChannelYet(CvxtspCall& call);
    void ExpirePickupWait();

    std::u16string userName_;   // set by InitLine
    std::u16string extension_;  // set by InitLine
    SentMessageId pendingMessageId_{0};  // the dial of the running make-call
    // The message of the running answer, hold, unhold or pickup; 0 until it went out.
    SentMessageId sentMessageId_{0};
    std::atomic<SessionOutbox*> outbox_{nullptr};  // the device's, while it lives
    std::mutex passMutex_;  // a leaf; see the class comment
    std::mutex pickupMutex_;                 // a leaf: guards the two members below
    RefPtr<CvxtspCall> pickupCall_;          // the pickup waiting for its channel, or empty
    DWORD pickupSentTick_ = 0;
};
