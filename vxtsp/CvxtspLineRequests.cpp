// The request handlers of the provider's line.
#include "client/IncomingMessages.h"
#include "client/OutgoingMessages.h"
#include "client/TextConversion.h"
#include "framework/RequestPayloads.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "vxtsp/CallStateMapping.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/CvxtspLine.h"
#include "vxtsp/LineMessages.h"

namespace {

using vxtsp::ChannelEventOf;
using vxtsp::LineMessage;

bool EndsOrConnects(const korvex::ChannelEvent& event) {
    const vxtsp::ChannelEventKind kind = vxtsp::ChannelEventKindOf(event.eventType);
    return kind == vxtsp::ChannelEventKind::kHangup || kind == vxtsp::ChannelEventKind::kBusy;
}

bool IsRinging(const korvex::ChannelEvent& event) {
    return vxtsp::ChannelEventKindOf(event.eventType) == vxtsp::ChannelEventKind::kRinging;
}

CvxtspCall* ProviderCallOf(const CTSPIRequest* request) {
    return dynamic_cast<CvxtspCall*>(request->GetCallInfo());
}

const DIALADDRESS* FirstDialableAddress(const CTSPIRequest* request) {
    const auto* dialInfo = dynamic_cast<const RTDialInfo*>(request);
    return dialInfo != nullptr ? dialInfo->GetDialableNumber() : nullptr;
}

template <typename Message>
kx::proto::message::ClientMessage EnvelopeOf(const Message& message) {
    kx::proto::message::ClientMessage envelope;
    message.ToClientMessage(envelope);
    return envelope;
}

}  // namespace

// ---- Make-call ------------------------------------------------------------------------------

bool CvxtspLine::OnMakeCall(CTSPIRequest* request, const LineMessage* message) {
    CvxtspCall* call = ProviderCallOf(request);
    if (call == nullptr) {
        CompleteRequest(request, LINEERR_OPERATIONFAILED);
        return false;
    }
    if (FindRequest(call, RequestType::kDropCall)) {
        CompleteRequest(request, 0);
        return false;
    }
    if (vxtsp::IsFailure(message)) {
        CompleteRequest(request, LINEERR_OPERATIONFAILED);
        return true;
    }
    if (const korvex::ChannelEvent* event = ChannelEventOf(message)) {
        // Another channel of the user (an incoming call ringing meanwhile) goes on to the line's
        // search and is offered there.
        if (!IsOfOutgoingCall(*event, *call)) return false;
        call->OnChannelEvent(*event);
    }
    if (call->GetCallState() == LINECALLSTATE_IDLE) {
        // A call that ended before its dial reached the server was never placed; the dial, if
        // still queued, goes with it.
        if (DialWentOut(request)) {
            CompleteRequest(request, 0);
        } else {
            PurgeQueuedMessages(request);
            CompleteRequest(request, LINEERR_OPERATIONFAILED);
        }
        return true;
    }
    switch (DecideMakeCallStep(request, message)) {
        case Step::kNone:
            return false;
        case Step::kSend: {
            const DIALADDRESS* address = FirstDialableAddress(request);
            const std::u16string target =
                address != nullptr ? address->number : call->GetCalledIDInfo().number;
            auto envelope = EnvelopeOf(
                korvex::Dial(korvex::WideToUtf8(target), "auto", korvex::WideToUtf8(userName_)));
            // The id arrives before the dial's bytes leave, or when a queued dial goes out.
            SendOrQueue(envelope, request, &pendingMessageId_);
            return true;
        }
        case Step::kComplete:
            CompleteRequest(request, 0);
            return true;
        case Step::kTellPlaced:
            CompleteRequest(request, 0, /*tellTapi=*/true, /*remove=*/false);
            return true;
        case Step::kStayPlaced:
            CompleteRequest(request, 0, /*tellTapi=*/false, /*remove=*/false);
            return true;
        case Step::kTimeOut:
            PurgeQueuedMessages(request);
            CompleteRequest(request, LINEERR_OPERATIONFAILED);
            return true;
        case Step::kFail:
            return false;
    }
    return false;
}

bool CvxtspLine::IsOfOutgoingCall(const korvex::ChannelEvent& event, CvxtspCall& call) {
    return event.outbound && call.IsOnOwnChannel(event);
}

CvxtspLine::Step CvxtspLine::DecideMakeCallStep(CTSPIRequest* request,
                                                const LineMessage* message) {
    const korvex::ChannelEvent* event = ChannelEventOf(message);
    const std::lock_guard<std::mutex> decision(passMutex_);
    switch (request->GetState()) {
        case REQSTATE_STARTED:
            request->SetState(kStateSent);
            pendingMessageId_.store(0);  // a failure of an earlier dial is not this one's
            return Step::kSend;
        case kStateSent:
            if (event != nullptr) {
                if (EndsOrConnects(*event)) return Step::kComplete;
                if (!IsRinging(*event)) return Step::kNone;
                request->SetState(kStateRinging);
                return Step::kTellPlaced;
            }
            return TimedOut(request) ? Step::kTimeOut : Step::kNone;
        case kStateRinging:
            if (event != nullptr)
                return EndsOrConnects(*event) ? Step::kComplete : Step::kStayPlaced;
            return message == nullptr ? Step::kStayPlaced : Step::kNone;
        default:
            return Step::kNone;
    }
}

bool CvxtspLine::DialWentOut(const CTSPIRequest* request) {
    const std::lock_guard<std::mutex> decision(passMutex_);
    switch (request->GetState()) {
        case kStateSent:
            return pendingMessageId_.load() != 0;
        case kStateRinging:
            return true;
        default:
            return false;  // this request's dial has not gone out: the id is an earlier dial's
    }
}

// ---- Drop -----------------------------------------------------------------------------------

bool CvxtspLine::OnDropCall(CTSPIRequest* request, const LineMessage* message) {
    CvxtspCall* call = ProviderCallOf(request);
    if (call == nullptr || call->GetCallState() == LINECALLSTATE_IDLE) {
        CompleteRequest(request, 0);
        return false;
    }
    const korvex::ChannelEvent* event = ChannelEventOf(message);
    // Only the hangup of what the drop asked the server to hang up completes it, and it ends
    // the call: a drop reported successful never leaves its call alive.
    const bool answer = event != nullptr && call->AnswersDrop(*event);
    switch (DecideDropStep(request, answer ? event : nullptr)) {
        case Step::kSend: {
            auto envelope = EnvelopeOf(korvex::Hangup(call->BeginDrop()));
            SendOrQueue(envelope, request, /*sentId=*/nullptr);
            return false;  // a message of this first pass goes on to its call
        }
        case Step::kComplete:
            call->EndByDrop(*event);
            CompleteRequest(request, 0);
            return true;
        case Step::kTimeOut:
            CompleteRequest(request, LINEERR_OPERATIONFAILED);
            break;
        case Step::kNone:
        case Step::kTellPlaced:
        case Step::kStayPlaced:
            break;
        case Step::kFail:
            return false;
    }
    if (event == nullptr || answer || !call->IsOnOwnChannel(*event)) return false;
    // Another event of the dropped call's channel (one that crossed the hangup) still updates
    // the call; another channel of the user (a call ringing in meanwhile) goes on to the line's
    // search and is offered there.
    call->OnChannelEvent(*event);
    return true;
}

CvxtspLine::Step CvxtspLine::DecideDropStep(CTSPIRequest* request,
                                            const korvex::ChannelEvent* answer) {
    const std::lock_guard<std::mutex> decision(passMutex_);
    switch (request->GetState()) {
        case REQSTATE_STARTED:
            request->SetState(kStateSent);
            return Step::kSend;
        case kStateSent:
            if (answer != nullptr) return Step::kComplete;
            return TimedOut(request) ? Step::kTimeOut : Step::kNone;
        default:
            return Step::kNone;
    }
}

// ---- Answer, hold, unhold, pickup, dial ------------------------------------------------------
// None of these handlers uses the message of its pass: each returns false, so a channel event
// that happens to start or complete the request still reaches its call through the line.
//
// Answer, hold, unhold and pickup send one message each and report success only once it has
// gone out: a message queued while no session is up may never go out (its call ended meanwhile,
// the session was lost, the device stopped trying), and the request then fails. An offhook that
// went out late would otherwise pick up whichever call rings next.

// The answer completes at its first pass after its offhook went out, whatever that pass
// carries, and waits for its offhook as long as its call is there.
bool CvxtspLine::OnAnswer(CTSPIRequest* request, const LineMessage* /*message*/) {
    return RunSendAndComplete(
        request, {.completesAtOnce = false, .timesOut = false}, [this, request] {
            auto envelope = EnvelopeOf(korvex::Offhook(korvex::WideToUtf8(userName_)));
            SendOrQueue(envelope, request, &sentMessageId_);
            return true;
        });
}

CvxtspLine::Step CvxtspLine::DecideSendStep(CTSPIRequest* request, bool timesOut) {
    const std::lock_guard<std::mutex> decision(passMutex_);
    switch (request->GetState()) {
        case REQSTATE_STARTED:
            request->SetState(kStateSent);
            sentMessageId_.store(0);  // under the decision: no pass sees an earlier request's id
            return Step::kSend;
        case kStateSent: {
            if (sentMessageId_.load() != 0) return Step::kComplete;
            const CTSPICallAppearance* call = request->GetCallInfo();
            const bool ended = call == nullptr || call->IsDeleted() ||
                               call->GetCallState() == LINECALLSTATE_IDLE;
            if (ended) return Step::kFail;
            return timesOut && TimedOut(request) ? Step::kTimeOut : Step::kNone;
        }
        default:
            return Step::kNone;
    }
}

template <typename Send>
bool CvxtspLine::RunSendAndComplete(CTSPIRequest* request, SendRules rules, Send&& send) {
    switch (DecideSendStep(request, rules.timesOut)) {
        case Step::kSend:
            if (!send()) {
                CompleteRequest(request, LINEERR_OPERATIONFAILED);
            } else if (rules.completesAtOnce && sentMessageId_.load() != 0) {
                CompleteRequest(request, 0);  // it went out at once
            }
            return false;
        case Step::kComplete:
            CompleteRequest(request, 0);
            return false;
        case Step::kFail:
        case Step::kTimeOut:
            PurgeQueuedMessages(request);
            CompleteRequest(request, LINEERR_OPERATIONFAILED);
            return false;
        case Step::kNone:
        case Step::kTellPlaced:
        case Step::kStayPlaced:
            return false;
    }
    return false;
}

bool CvxtspLine::OnHold(CTSPIRequest* request, const LineMessage* /*message*/) {
    return RunSendAndComplete(request, kHoldRules, [this, request] {
        CvxtspCall* call = ProviderCallOf(request);
        if (call == nullptr) return false;
        auto envelope = EnvelopeOf(
            korvex::Hold(korvex::WideToUtf8(call->GetDevice()), korvex::WideToUtf8(userName_)));
        SendOrQueue(envelope, request, &sentMessageId_);
        return true;
    });
}

bool CvxtspLine::OnUnhold(CTSPIRequest* request, const LineMessage* message) {
    return OnHold(request, message);
}

bool CvxtspLine::OnPickup(CTSPIRequest* request, const LineMessage* /*message*/) {
    return RunSendAndComplete(request, kHoldRules, [this, request] {
        // Without a destination the server has nothing to pick up: the request fails instead
        // of reporting success for a message the server can only refuse.
        const DIALADDRESS* address = FirstDialableAddress(request);
        if (address == nullptr || address->number.empty()) return false;
        auto envelope = EnvelopeOf(
            korvex::Pickup(korvex::WideToUtf8(address->number), korvex::WideToUtf8(userName_)));
        // The channel the pickup brings to this user becomes this request's call.
        AwaitPickedUpChannel(ProviderCallOf(request));
        SendOrQueue(envelope, request, &sentMessageId_);
        return true;
    });
}

bool CvxtspLine::OnDial(CTSPIRequest* request, const LineMessage* /*message*/) {
    CompleteRequest(request, 0);
    return false;
}
