/*
 * Runs one user's line: set-up reads the user's settings and builds a single address with the
 * provider's capabilities, and a static request table sends TAPI's requests to the member
 * handlers. Server messages come in through OnServerMessage, which keeps only this user's channel
 * events and the failure answering the pending dial, then runs them through ReceiveData. A channel
 * event that no request consumes reaches OnUnsolicitedMessage, which finds the event's call or
 * makes a new one. Calls the server never reports as ended are closed by EndCallUnheard, and the
 * pickup wait ties a sent pickup to the first inbound channel that follows it.
 */
#include "vxtsp/CvxtspLine.h"

#include "client/IncomingMessages.h"
#include "client/Settings.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPayloads.h"
#include "platform/Clock.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "vxtsp/CallMatching.h"
#include "vxtsp/CallParties.h"
#include "vxtsp/CallStateMapping.h"
#include "vxtsp/CvxtspCall.h"
#include "vxtsp/LineMessages.h"

namespace {

// Registers the line under kClassName at static initialisation, so that a line can be made from
// that name.
const TDynamicCreate::TFactory<CvxtspLine> lineFactory(CvxtspLine::kClassName);

vxtsp::ChannelEventKind KindOf(const korvex::ChannelEvent& event) {
    return vxtsp::ChannelEventKindOf(event.eventType);
}

}  // namespace

CvxtspLine::CvxtspLine() = default;

CvxtspLine::~CvxtspLine() = default;

// ---- Set-up -------------------------------------------------------------------------------

void CvxtspLine::InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) {
    CTSPILineConnection::InitLine(device, deviceId, lineIndex);
    const CServiceProvider* provider = GetSP();
    // Without a service provider the name is empty, and every setting below is read under that
    // empty name.
    const std::u16string providerName =
        provider != nullptr ? provider->GetProviderName() : std::u16string();
    // The settings are read per line index, so each line gets its own user, extension and display
    // name.
    userName_ = korvex::ReadUserSetting(providerName, lineIndex, u"UserName");
    extension_ = korvex::ReadUserSetting(providerName, lineIndex, u"Extension");
    SetName(korvex::ReadUserSetting(providerName, lineIndex, u"DisplayName"));

    AddressSettings settings;
    settings.dialableNumber = extension_;
    settings.name = GetName();
    settings.allowIncoming = true;
    settings.allowOutgoing = true;
    settings.mediaModes = LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE;
    settings.bearerModes = LINEBEARERMODE_VOICE;
    // A single active call per address, matching dwMaxNumActiveCalls in the address caps below.
    settings.maxActiveCalls = 1;
    settings.addressTypes = LINEADDRESSTYPE_PHONENUMBER;
    CreateAddress(settings);

    // No device flags and no line-state notices are offered, and the line takes no answer mode.
    ChangeLineDevCaps([](LINEDEVCAPS& caps) {
        caps.dwDevCapFlags = 0;
        caps.dwLineStates = 0;
        caps.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
        caps.dwAnswerMode = LINEANSWERMODE_NONE;
    });
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        CTSPIAddressInfo* address = GetAddress(id);
        if (address == nullptr) continue;
        address->ChangeAddressCaps([](LINEADDRESSCAPS& caps) {
            caps.dwCallInfoStates = 0;
            caps.dwCallerIDFlags = LINECALLPARTYID_ADDRESS;
            caps.dwCalledIDFlags = LINECALLPARTYID_ADDRESS;
            caps.dwConnectedIDFlags = LINECALLPARTYID_ADDRESS;
            caps.dwRedirectionIDFlags = LINECALLPARTYID_ADDRESS;
            caps.dwRedirectingIDFlags = LINECALLPARTYID_ADDRESS;
            // These three call states are removed from the caps, and busy and special info are
            // marked unavailable further down to agree with that.
            caps.dwCallStates &=
                ~(LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY | LINECALLSTATE_SPECIALINFO);
            caps.dwDialToneModes = LINEDIALTONEMODE_NORMAL;
            caps.dwBusyModes = LINEBUSYMODE_UNAVAIL;
            caps.dwSpecialInfo = LINESPECIALINFO_UNAVAIL;
            caps.dwDisconnectModes &= ~LINEDISCONNECTMODE_REJECT;
            caps.dwMaxNumActiveCalls = 1;
            caps.dwMaxNumOnHoldCalls = 1;
            caps.dwAddrCapFlags = LINEADDRCAPFLAGS_DIALED;
            caps.dwCallFeatures &= 0x7FDFDFFFu;  // without SETCALLDATA, SETCALLPARAMS, MONITORMEDIA
            caps.dwMaxCallDataSize = 0;
        });
        // The number is set again on every address, not only on the one created from the settings;
        // an empty extension leaves each address as it is.
        if (!extension_.empty()) address->SetDialableNumber(extension_);
    }
    // The framework is asked to remove the line's calls when the line closes.
    SetFlags(kRemoveCallsAtClose);
}

bool CvxtspLine::OpenDevice() { return true; }

const CTSPIConnection::RequestMapEntry* CvxtspLine::GetRequestMap() const {
    static constexpr RequestMapEntry kRequestMap[] = {
        {RequestType::kSetCallData, nullptr},
        {RequestType::kAnswer, &Run<&CvxtspLine::OnAnswer>},
        {RequestType::kMakeCall, &Run<&CvxtspLine::OnMakeCall>},
        {RequestType::kDial, &Run<&CvxtspLine::OnDial>},
        {RequestType::kHold, &Run<&CvxtspLine::OnHold>},
        {RequestType::kUnhold, &Run<&CvxtspLine::OnUnhold>},
        {RequestType::kDropCall, &Run<&CvxtspLine::OnDropCall>},
        {RequestType::kPickup, &Run<&CvxtspLine::OnPickup>},
        {kEndOfRequestMap, nullptr},
    };
    return kRequestMap;
}

const CTSPIConnection::RequestHandlerMap* CvxtspLine::GetRequestHandlerMap() const {
    // A function-local static, built on first use from the map above and shared by every line of
    // this class.
    static const RequestHandlerMap handlerMap = BuildRequestHandlerMap(GetRequestMap());
    return &handlerMap;
}

// ---- Intake -------------------------------------------------------------------------------

bool CvxtspLine::OnServerMessage(const vxtsp::LineMessage& message) {
    switch (message.kind) {
        case vxtsp::LineMessage::Kind::kChannelEvent:
            // Refusing another user's event lets the device offer it to the next line in its
            // routing order.
            if (message.channelEvent->userName != userName_) return false;
            break;
        case vxtsp::LineMessage::Kind::kFailure: {
            const std::uint64_t pending = pendingMessageId_.load();
            // A pending id of 0 means no dial is outstanding, so every failure is refused; with a
            // pending id of 42, only a failure answering 42 is taken.
            if (pending == 0 || pending != message.answeredId) return false;
            break;
        }
    }
    ReceiveData(&message);
    return true;
}

bool CvxtspLine::OnUnsolicitedMessage(const void* data) {
    const korvex::ChannelEvent* event = vxtsp::ChannelEventOf(vxtsp::LineMessageOf(data));
    // A failure or a timer pass carries no channel event; it counts as handled and changes
    // nothing.
    if (event == nullptr) return true;
    RefPtr<CvxtspCall> call = FindCall(*event);
    const vxtsp::ChannelEventKind kind = KindOf(*event);
    // Only ringing or busy can bring in a call no one knows, so any other kind of event for an
    // unknown call is dropped.
    const bool startsCall =
        kind == vxtsp::ChannelEventKind::kRinging || kind == vxtsp::ChannelEventKind::kBusy;
    // A pickup waiting for its channel claims this event before any new call is made.
    if (!call && startsCall) call = TakePickedUpCallFor(*event);
    if (!call && startsCall) {
        if (CTSPIAddressInfo* address = GetAddress(0)) {
            CTSPICallAppearance* created = address->CreateCallAppearance(
                nullptr, 0, LINECALLORIGIN_UNKNOWN, LINECALLREASON_UNKNOWN);
            // If the new appearance is not a CvxtspCall, call stays empty and the event is dropped
            // at the next check.
            call = RefPtr<CvxtspCall>::Share(dynamic_cast<CvxtspCall*>(created));
        }
    }
    if (!call) return true;
    call->OnChannelEvent(*event);
    // The drop is queued only after the event is applied, so the call's last state is already IDLE
    // when the drop runs.
    if (call->GetCallState() == LINECALLSTATE_IDLE) QueueDropOf(call.Get());
    return true;
}

RefPtr<CvxtspCall> CvxtspLine::FindCall(const korvex::ChannelEvent& event) {
    const vxtsp::EventKeys eventKeys{event.userName, event.eventId, event.outbound,
                                     event.sourceNumber, event.targetNumber};
    RefPtr<CTSPICallAppearance> found = FindCallIf([&](CTSPICallAppearance& candidate) {
        auto* call = dynamic_cast<CvxtspCall*>(&candidate);
        if (call == nullptr || call->IsDeleted()) return false;
        if (call->GetCallState() == LINECALLSTATE_IDLE) return false;
        // A channel that hung up on the call and rings again is a new call.
        if (call->HasEndedChannel(event.device)) return false;
        const CvxtspCall::Identity identity = call->GetIdentity();
        return vxtsp::EventMatchesCall(eventKeys,
                                       {identity.userName, identity.eventId, identity.outbound});
    });
    // Detach and Adopt move the reference held by found into the result, so the count does not
    // change.
    return RefPtr<CvxtspCall>::Adopt(static_cast<CvxtspCall*>(found.Detach()));
}

void CvxtspLine::EndCallsMissingFrom(
    const std::vector<std::shared_ptr<korvex::ChannelEvent>>& channels) {
    // Only the same user counts, and a field the call leaves empty never matches; the match is on
    // the device, or on the phone call id compared as text.
    const auto namedBy = [&](const CvxtspCall::Identity& identity) {
        for (const std::shared_ptr<korvex::ChannelEvent>& event : channels) {
            if (event->userName != identity.userName) continue;
            if ((!identity.device.empty() && event->device == identity.device) ||
                (!identity.phonecallId.empty() &&
                 vxtsp::PhonecallIdText(event->phonecallId) == identity.phonecallId)) {
                return true;
            }
        }
        return false;
    };
    for (const RefPtr<CTSPICallAppearance>& candidate : GetCalls()) {
        auto* call = dynamic_cast<CvxtspCall*>(candidate.Get());
        if (call == nullptr || call->IsDeleted() || call->GetCallState() == LINECALLSTATE_IDLE) {
            continue;
        }
        const CvxtspCall::Identity identity = call->GetIdentity();
        // A call no channel event has reached yet (a dial or pickup waiting for its first one)
        // is left to its request's time-out.
        if (identity.device.empty() && identity.phonecallId.empty()) continue;
        if (namedBy(identity)) continue;
        EndCallUnheard(*call);
    }
}

void CvxtspLine::OnQueuedMessageDropped(CTSPIRequest& request) {
    // Keeps a reference of its own while the completion or the call's end may let go of the
    // framework's references to the request.
    const RefPtr<CTSPIRequest> keep = RefPtr<CTSPIRequest>::Share(&request);
    CTSPICallAppearance* call = request.GetCallInfo();
    // Without a call, only this request fails.
    if (call == nullptr) {
        CompleteRequest(&request, LINEERR_OPERATIONFAILED);
        return;
    }
    EndCallUnheard(*call);
}

void CvxtspLine::EndCallUnheard(CTSPICallAppearance& call) {
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(&call);
    // A make-call or pickup whose call never had a state takes its call back when it fails.
    CompleteMatchingRequests(&call, kAnyRequestType, LINEERR_OPERATIONFAILED,
                             /*onlyNotStarted=*/false, nullptr);
    // Failing the requests may have taken the call back (deleted), or it may already be IDLE; then
    // no states are reported.
    if (call.IsDeleted() || call.GetCallState() == LINECALLSTATE_IDLE) return;
    // DISCONNECTED comes first, so TAPI sees the call end before it goes IDLE.
    call.SetCallState(LINECALLSTATE_DISCONNECTED, 0, 0, true);
    call.SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
    // As after a hangup: the drop also starts the line's next request.
    if (auto* providerCall = dynamic_cast<CvxtspCall*>(&call)) QueueDropOf(providerCall);
}

void CvxtspLine::OnTimer() {
    // The pickup wait expires before the pass, and the message-less pass lets the head request
    // check its own time-out.
    ExpirePickupWait();
    ReceiveData(nullptr);
}

bool CvxtspLine::HasNoChannelYet(CvxtspCall& call) {
    if (call.IsDeleted() || call.GetCallState() == LINECALLSTATE_IDLE) return false;
    const CvxtspCall::Identity identity = call.GetIdentity();
    return identity.device.empty() && identity.phonecallId.empty();
}

void CvxtspLine::AwaitPickedUpChannel(CvxtspCall* call) {
    const std::lock_guard lock(pickupMutex_);
    // A null call clears the wait; the tick is stamped in either case.
    pickupCall_ = call != nullptr ? RefPtr<CvxtspCall>::Share(call) : RefPtr<CvxtspCall>();
    pickupSentTick_ = platform::GetTickCount();
}

RefPtr<CvxtspCall> CvxtspLine::TakePickedUpCallFor(const korvex::ChannelEvent& event) {
    // Outbound events never belong to a pickup.
    if (event.outbound) return {};
    RefPtr<CvxtspCall> call;
    {
        const std::lock_guard lock(pickupMutex_);
        if (!pickupCall_) return {};
        // Taking the wait under the lock lets only one event claim it, and a call that already has
        // a channel or has ended still uses the wait up and yields nothing.
        call = std::move(pickupCall_);
    }
    return HasNoChannelYet(*call) ? std::move(call) : RefPtr<CvxtspCall>();
}

void CvxtspLine::ExpirePickupWait() {
    RefPtr<CvxtspCall> expired;
    {
        const std::lock_guard lock(pickupMutex_);
        if (!pickupCall_ ||
            platform::GetTickCount() - pickupSentTick_ <= kRequestTimeoutMs) {
            return;
        }
        expired = std::move(pickupCall_);
    }
    // A call that got its channel another way, or has ended, is left alone.
    if (!HasNoChannelYet(*expired)) return;
    // The server brought no channel: the call TAPI holds ends rather than staying stateless.
    expired->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
    QueueDropOf(expired.Get());
}

void CvxtspLine::QueueDropOf(CvxtspCall* call) {
    // A refused drop leaves nothing to undo: the call is IDLE already.
    static_cast<void>(QueueRequest(MakeRefPtr<RTDropCall>(this, call)));
}

// ---- Sending ------------------------------------------------------------------------------

std::uint64_t CvxtspLine::SendOrQueue(kx::proto::message::ClientMessage& envelope,
                                      CTSPIRequest* request, SentMessageId* sentId) {
    SessionOutbox* outbox = outbox_.load();
    // The route pairs the caller's id slot with this line. Without an outbox the result is 0, the
    // same as a queued or unsent message.
    return outbox != nullptr ? outbox->SendOrQueue(envelope, request, {sentId, this}) : 0;
}

void CvxtspLine::PurgeQueuedMessages(CTSPIRequest* request) {
    if (SessionOutbox* outbox = outbox_.load()) outbox->PurgeQueuedMessages(request);
}

bool CvxtspLine::TimedOut(const CTSPIRequest* request) const {
    // Counted from the request's last state change, with the same unsigned wrap as the pickup
    // wait; exactly 10000 ms has not yet timed out.
    return platform::GetTickCount() - request->GetStateTime() > kRequestTimeoutMs;
}
