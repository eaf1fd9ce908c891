// The line's operations on calls: lineMakeCall and its address choice, the call-parameter
// check, media detection and the offering of calls TAPI has not been told of, the status
// messages, the feature tests the call's calculation asks for, and the calls' part of the
// line's close.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIRequest.h"
#include "framework/CTSPILineConnection.h"
#include "framework/LiveObjectTable.h"
#include "framework/ObjectLockGuard.h"
#include "framework/TapiStructReader.h"
#include "framework/Trace.h"
#include "platform/Thread.h"
#include "tapi/Tapi.h"
#include "tapi/TapiVersions.h"

namespace {

// The states of another call in which a transfer can be completed: CanCompleteTransfer tests them
// on the attached call, or on any other call of an address that supports making a transfer call.
constexpr DWORD kTransferStates = LINECALLSTATE_RINGBACK | LINECALLSTATE_BUSY |
                                  LINECALLSTATE_CONNECTED | LINECALLSTATE_PROCEEDING;

// A field of a call-parameter block read through its checked view (0 past dwTotalSize).
template <typename Member>
DWORD FieldOf(const TapiStructReader& reader, Member LINECALLPARAMS::*member) {
    const LINECALLPARAMS* base = nullptr;
    // The byte offset of the member from the start of LINECALLPARAMS. Only the offset is formed
    // here, and the reader then does the actual read.
    const auto offset = reinterpret_cast<std::size_t>(&(base->*member));
    return reader.Field(offset);
}

}  // namespace

// ---- The offer threads -----------------------------------------------------------------------

// The threads OfferCallThread runs on for one line: started by SetDefaultMediaDetection, each
// holding a reference to the line, and stopped (woken from their wait and joined) by
// StopOfferingCalls, which the line's close and its device's shut-down call.
//
// Thread-safe: the mutex guards the list and the stop flag; it is a leaf, never held while a
// thread is joined or the line is called.
struct CTSPILineConnection::OfferThreads {
    std::mutex mutex;
    // Signalled by StopOfferingCalls, so a thread waiting out its retry delay ends at once instead
    // of after kOfferRetryMs.
    std::condition_variable wake;
    // While set, StartOfferCallThread starts nothing and waiting threads end their loop.
    // StopOfferingCalls clears it after joining, so offering can start again later.
    bool stopping = false;  // guarded by mutex
    // Threads stay listed after their loop ends until StopOfferingCalls joins them.
    std::vector<platform::Thread> threads;  // guarded by mutex
};

// Each thread captures a reference to this heap object, so it must outlive every thread it lists.
CTSPILineConnection::OfferThreadsHolder::OfferThreadsHolder()
    : threads(std::make_unique<OfferThreads>()) {}
// Defined here, where OfferThreads is a complete type, as std::unique_ptr's deleter requires.
CTSPILineConnection::OfferThreadsHolder::~OfferThreadsHolder() = default;

// The stop check and the append happen under one lock, so a thread is either in the list
// StopOfferingCalls joins or is never started.
void CTSPILineConnection::StartOfferCallThread() {
    OfferThreads& offer = *offerThreads_.threads;
    const std::lock_guard lock(offer.mutex);
    if (offer.stopping) return;
    // The thread's own reference to the line, given back when it ends.
    AddRef();
    CTSPILineConnection* const line = this;
    offer.threads.emplace_back(
        [line, &offer]() {
            Trace(trace_level::kThreads, u"OfferCallThread(0x%lx) starting\n",
                       platform::CurrentThreadId());
            // Up to kOfferAttempts tries, ending early once every pending call was offered, with
            // kOfferRetryMs between tries.
            for (int attempt = 0; attempt < kOfferAttempts; ++attempt) {
                if (line->OfferPendingCalls()) break;
                // The mutex is taken only for the wait, so OfferPendingCalls runs without it and
                // the mutex stays a leaf.
                std::unique_lock wait(offer.mutex);
                // The predicate makes wait_for return true only when stopping is set, so a timeout
                // or spurious wake leads to another try, while a stop ends the loop.
                if (offer.wake.wait_for(wait, std::chrono::milliseconds(kOfferRetryMs),
                                        [&] { return offer.stopping; })) {
                    break;
                }
            }
            Trace(trace_level::kThreads, u"OfferCallThread(0x%lx) ending\n",
                       platform::CurrentThreadId());
            // The line's owners stop the threads before giving their references back, so this
            // is the last one only when the line is no longer in use.
            line->Release();
        },
        "OfferCallThread");
}

// The list is taken under the mutex but joined outside it, because a thread needs the mutex to
// wait; joining while holding it could block forever.
void CTSPILineConnection::StopOfferingCalls() {
    OfferThreads& offer = *offerThreads_.threads;
    std::vector<platform::Thread> threads;
    {
        const std::lock_guard lock(offer.mutex);
        // Set before the notify, so woken threads see it and no new thread is started during the
        // join.
        offer.stopping = true;
        threads = std::move(offer.threads);
        // A moved-from vector is valid but unspecified, so it is emptied explicitly.
        offer.threads.clear();
    }
    offer.wake.notify_all();
    for (platform::Thread& thread : threads) thread.Join();
    const std::lock_guard lock(offer.mutex);
    // Cleared so a later SetDefaultMediaDetection can start offer threads again.
    offer.stopping = false;
}

// Counts threads started since the last stop, including ones whose loop has ended but that have
// not been joined.
std::size_t CTSPILineConnection::GetOfferThreadCount() {
    OfferThreads& offer = *offerThreads_.threads;
    const std::lock_guard lock(offer.mutex);
    return offer.threads.size();
}

// ---- Media detection and offering ------------------------------------------------------------

LONG CTSPILineConnection::SetDefaultMediaDetection(DWORD mediaModes) {
    // Any mode the caps lack rejects the whole mask; e.g. caps 0x6 and request 0x3 leave bit 0x1,
    // giving LINEERR_INVALMEDIAMODE.
    if ((mediaModes & ~GetLineDevCaps().dwMediaModes) != 0) return LINEERR_INVALMEDIAMODE;
    defaultMediaModes_.store(mediaModes);
    // Waiting calls are offered at once. A thread is started to retry only if some call could not
    // be handed to TAPI; a zero mask starts none.
    if (mediaModes != 0 && !OfferPendingCalls()) StartOfferCallThread();
    return 0;
}

// Returns false only when a SendNewCall failed. Calls that don't match, or that another thread is
// offering, count as done.
bool CTSPILineConnection::OfferPendingCalls() {
    const DWORD modes = defaultMediaModes_.load();
    bool offeredAll = true;
    for (std::size_t a = 0; a < GetAddressCount(); ++a) {
        CTSPIAddressInfo* address = GetAddress(a);
        if (address == nullptr || address->IsMonitored()) continue;
        std::vector<RefPtr<CTSPICallAppearance>> pending;
        address->ForEachCall([&](CTSPICallAppearance& call) {
            // A call qualifies when TAPI has no handle for it yet, it is not deleted or idle, one
            // of its media modes is being detected, and a reference can still be taken.
            if (call.GetCallHandle() == nullptr && !call.IsDeleted() &&
                call.GetCallState() != LINECALLSTATE_IDLE &&
                (call.GetCallInfo().dwMediaMode & modes) != 0 && call.TryAddRef()) {
                // Adopt takes over the reference TryAddRef just added, so the call outlives the
                // address walk.
                pending.push_back(RefPtr<CTSPICallAppearance>::Adopt(&call));
            }
            // False keeps the address walk going over every call.
            return false;
        });
        // TAPI is asked with no lock held; a call another thread is offering is skipped.
        for (const RefPtr<CTSPICallAppearance>& call : pending) {
            if (!call->BeginOffer()) continue;
            if (!call->SendNewCall()) offeredAll = false;
            // EndOffer follows every BeginOffer that succeeded, whether or not SendNewCall did.
            call->EndOffer();
        }
    }
    return offeredAll;
}

LONG CTSPILineConnection::SetStatusMessages(DWORD lineStates, DWORD addressStates) {
    // The line mask is cut to the caps' dwLineStates there; every address gets the same address
    // mask, and the result is always 0.
    SetLineStatusMessages(lineStates);
    for (std::size_t a = 0; a < GetAddressCount(); ++a) {
        if (CTSPIAddressInfo* address = GetAddress(a)) address->SetStatusMessages(addressStates);
    }
    return 0;
}

// ---- Call parameters and the address choice --------------------------------------------------

LONG CTSPILineConnection::ApplyCallParamDefaults(LINECALLPARAMS& params) {
    // Each zero field takes the line's default, then the block is checked. E.g. dwMaxRate 0
    // becomes caps.dwMaxRate, which the rate check in CheckCallParams then passes.
    const LINEDEVCAPS caps = GetLineDevCaps();
    if (params.dwBearerMode == 0) params.dwBearerMode = LINEBEARERMODE_VOICE;
    if (params.dwMaxRate == 0) params.dwMaxRate = caps.dwMaxRate;
    if (params.dwMediaMode == 0) params.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    if (params.dwAddressMode == 0) params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    LINEDIALPARAMS& dial = params.DialParams;
    if (dial.dwDialPause == 0) dial.dwDialPause = caps.DefaultDialParams.dwDialPause;
    if (dial.dwDialSpeed == 0) dial.dwDialSpeed = caps.DefaultDialParams.dwDialSpeed;
    if (dial.dwDigitDuration == 0) dial.dwDigitDuration = caps.DefaultDialParams.dwDigitDuration;
    if (dial.dwWaitForDialtone == 0) {
        dial.dwWaitForDialtone = caps.DefaultDialParams.dwWaitForDialtone;
    }
    return CheckCallParams(&params);
}

// An explicit address id is judged by that address alone; an originating number naming an address
// is judged by it; otherwise the block is valid if any address accepts it.
LONG CTSPILineConnection::CheckCallParams(const LINECALLPARAMS* params) {
    // Every offset, size and text is checked against dwTotalSize first; the addresses get a
    // copy at least as long as TAPI's newest layout.
    CallParamsCopy copy;
    if (CallParamsCopy::Make(params, copy) != 0) return LINEERR_INVALCALLPARAMS;
    const LINECALLPARAMS& p = *copy.Get();
    const LINEDEVCAPS caps = GetLineDevCaps();
    if ((p.dwBearerMode & ~caps.dwBearerModes) != 0) return LINEERR_INVALBEARERMODE;
    // A cap of 0 means no limit; e.g. caps 64000 with a request of 128000 gives LINEERR_INVALRATE.
    if (caps.dwMaxRate != 0 && caps.dwMaxRate < p.dwMaxRate) return LINEERR_INVALRATE;
    if ((p.dwMediaMode & ~caps.dwMediaModes) != 0) return LINEERR_INVALMEDIAMODE;
    DWORD version = GetNegotiatedVersion();
    // With no negotiated version, the provider's own version decides whether the TAPI 3.0
    // address-type check applies.
    if (version == 0) version = CServiceProvider::kProviderVersion;
    if (version >= TAPI_VERSION3_0 && p.dwAddressType != 0 &&
        (p.dwAddressType & caps.dwAddressTypes) == 0) {
        return LINEERR_INVALADDRESSTYPE;
    }
    if (p.dwAddressMode == LINEADDRESSMODE_ADDRESSID) {
        CTSPIAddressInfo* address = GetAddress(p.dwAddressID);
        if (address == nullptr) return LINEERR_INVALADDRESSID;
        return address->CheckCallParams(&p);
    }
    if (p.dwAddressMode == LINEADDRESSMODE_DIALABLEADDR && p.dwOrigAddressSize != 0) {
        // Opened on the copy, which is at least kMinimumSize long, so the offset and size are
        // checked against it.
        const std::optional<TapiStructReader> reader =
            TapiStructReader::Open(copy.Get(), CallParamsCopy::kMinimumSize);
        const std::optional<std::u16string> text =
            reader ? reader->WideText(p.dwOrigAddressOffset, p.dwOrigAddressSize) : std::nullopt;
        // An offset or size outside the block fails at once, while a readable number that names no
        // address falls through to the search below.
        if (!text) return LINEERR_INVALCALLPARAMS;
        if (CTSPIAddressInfo* address = FindAddressByNumber(*text, /*ignoreCase=*/true)) {
            return address->CheckCallParams(&p);
        }
    }
    for (std::size_t a = 0; a < GetAddressCount(); ++a) {
        CTSPIAddressInfo* address = GetAddress(a);
        if (address != nullptr && address->CheckCallParams(&p) == 0) return 0;
    }
    return LINEERR_INVALCALLPARAMS;
}

// Matches the whole number exactly. With ignoreCase both sides fold only ASCII a-z, e.g. "12ab"
// matches "12AB".
CTSPIAddressInfo* CTSPILineConnection::FindAddressByNumber(std::u16string_view number,
                                                          bool ignoreCase) {
    const auto fold = [&](std::u16string text) {
        if (!ignoreCase) return text;
        for (char16_t& c : text) {
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        }
        return text;
    };
    const std::u16string wanted = fold(std::u16string(number));
    for (std::size_t a = 0; a < GetAddressCount(); ++a) {
        CTSPIAddressInfo* address = GetAddress(a);
        if (address != nullptr && fold(address->GetDialableNumber()) == wanted) return address;
    }
    return nullptr;
}

// Returns the first address in index order that fits. With addressFeatures it must offer all of
// them (0x3 needs both bits); with 0 it must have room for one more active call. A non-null params
// must also pass the address's own check.
CTSPIAddressInfo* CTSPILineConnection::FindAvailableAddress(const LINECALLPARAMS* params,
                                                           DWORD addressFeatures) {
    for (std::size_t a = 0; a < GetAddressCount(); ++a) {
        CTSPIAddressInfo* address = GetAddress(a);
        if (address == nullptr) continue;
        const LINEADDRESSSTATUS status = address->GetAddressStatus();
        if (addressFeatures != 0) {
            if ((status.dwAddressFeatures & addressFeatures) != addressFeatures) continue;
        } else if (status.dwNumActiveCalls >= address->GetAddressCaps().dwMaxNumActiveCalls) {
            continue;
        }
        if (params != nullptr && address->CheckCallParams(params) != 0) continue;
        return address;
    }
    return nullptr;
}

bool CTSPILineConnection::IsMakeCallPending() {
    // True only when the line is one call short of its limit and a make-call request is found.
    // E.g. with a limit of 2, one connected call and a queued make-call, that request would fill
    // the last slot. A limit of 0 never counts as pending.
    const LINEDEVCAPS caps = GetLineDevCaps();
    if (caps.dwMaxNumActiveCalls == 0 ||
        static_cast<LONG>(caps.dwMaxNumActiveCalls - 1) != GetConnectedCallCount()) {
        return false;
    }
    return static_cast<bool>(FindRequest(nullptr, RequestType::kMakeCall));
}

// Returns requestId when the request was accepted, otherwise an error, and hdCall stays null on
// every failure.
LONG CTSPILineConnection::MakeCall(DRV_REQUESTID requestId, HTAPICALL htCall, HDRVCALL* hdCall,
                                   const WCHAR* destination, DWORD countryCode,
                                   const LINECALLPARAMS* callParams) {
    if (hdCall == nullptr) return LINEERR_INVALPOINTER;
    *hdCall = nullptr;
    if ((GetLineDevStatus().dwLineFeatures & LINEFEATURE_MAKECALL) == 0) {
        return LINEERR_OPERATIONUNAVAIL;
    }
    CallParamsCopy params;
    if (callParams != nullptr) {
        // The caller's block is copied so defaults can be written into it and the request can own
        // it.
        if (CallParamsCopy::Make(callParams, params) != 0) return LINEERR_INVALCALLPARAMS;
        const DWORD limit = GetLineDevCaps().dwUUIMakeCallSize;
        const LINECALLPARAMS& copy = *params.Get();
        // A UUI limit of 0, or a zero offset, is not checked; e.g. a limit of 64 with 100 bytes
        // gives LINEERR_USERUSERINFOTOOBIG.
        if (copy.dwUserUserInfoOffset != 0 && limit != 0 && limit < copy.dwUserUserInfoSize) {
            return LINEERR_USERUSERINFOTOOBIG;
        }
        if (const LONG result = ApplyCallParamDefaults(*params.Get()); result != 0) return result;
    }

    DialAddressList addresses;
    if (destination != nullptr && *destination != u'\0') {
        // A leading 'T' is dropped before parsing, e.g. "T123" becomes "123"; an empty destination
        // leaves the list empty.
        const WCHAR* text = *destination == u'T' ? destination + 1 : destination;
        CServiceProvider* provider = GetSP();
        const DialCapabilities dialCaps{GetLineDevCaps().dwDevCapFlags, std::nullopt};
        if (provider == nullptr ||
            provider->CheckDialableNumber(dialCaps, text, addresses) != 0) {
            // If the provider cannot parse the number, it is dialled as a single entry holding the
            // text unchanged.
            addresses.assign(1, DIALADDRESS{std::u16string(text), {}, {}, false});
        }
    }

    // One lineMakeCall at a time decides, creates and queues, so the pending check and the
    // queueing cannot interleave with another's. No object lock is held: the call's party ids
    // tell TAPI of themselves.
    const std::lock_guard makeCall(makeCallMutex_);
    if (IsMakeCallPending()) return LINEERR_RESOURCEUNAVAIL;

    CTSPICallAppearance* call = nullptr;
    // p is null when no block was given, which sends the choice straight to FindAvailableAddress.
    const LINECALLPARAMS* p = params.IsEmpty() ? nullptr : params.Get();
    const auto create = [&](CTSPIAddressInfo* address) {
        return address->CreateCallAppearance(htCall, 0, LINECALLORIGIN_UNKNOWN,
                                              LINECALLREASON_UNKNOWN);
    };
    const auto canMakeCall = [](CTSPIAddressInfo* address) {
        return (address->GetAddressStatus().dwAddressFeatures & LINEADDRFEATURE_MAKECALL) != 0;
    };
    if (p != nullptr && p->dwAddressMode == LINEADDRESSMODE_ADDRESSID) {
        CTSPIAddressInfo* address = GetAddress(p->dwAddressID);
        if (address == nullptr) {
            TraceGeneral(u"%s: lineMakeCall: invalid address id <%ld>\n", GetName(),
                         p->dwAddressID);
            return LINEERR_INVALADDRESSID;
        }
        if (!canMakeCall(address)) return LINEERR_CALLUNAVAIL;
        call = create(address);
    } else if (p != nullptr && p->dwAddressMode == LINEADDRESSMODE_DIALABLEADDR &&
               p->dwOrigAddressSize != 0 && p->dwOrigAddressOffset != 0) {
        const std::optional<TapiStructReader> reader =
            TapiStructReader::Open(p, CallParamsCopy::kMinimumSize);
        const std::optional<std::u16string> text =
            reader ? reader->WideText(p->dwOrigAddressOffset, p->dwOrigAddressSize)
                   : std::nullopt;
        CTSPIAddressInfo* address =
            text ? FindAddressByNumber(*text, /*ignoreCase=*/false) : nullptr;
        if (address != nullptr && !canMakeCall(address)) return LINEERR_CALLUNAVAIL;
        if (address != nullptr) call = create(address);
        // Also reached when CreateCallAppearance returns null for a found address, which is then
        // reported as an unknown address.
        if (call == nullptr) {
            TraceGeneral(u"%s: lineMakeCall: address <%s> does not exist\n", GetName(),
                         text.value_or(std::u16string()));
            return LINEERR_INVALADDRESS;
        }
    }
    if (call == nullptr) {
        // Other address modes, or no block, take the first address offering
        // LINEADDRFEATURE_MAKECALL that accepts the parameters.
        CTSPIAddressInfo* address = FindAvailableAddress(p, LINEADDRFEATURE_MAKECALL);
        if (address != nullptr) call = create(address);
        if (call == nullptr) {
            TraceGeneral(u"%s: lineMakeCall: no address available for outgoing call\n",
                         GetName());
            return LINEERR_CALLUNAVAIL;
        }
    }

    *hdCall = ToCallHandle(call);
    // The method's own reference keeps the call alive until it returns, including past
    // RemoveCallAppearance below.
    const RefPtr<CTSPICallAppearance> keep = RefPtr<CTSPICallAppearance>::Share(call);
    // The copied block moves into the call's request; params is not used after this.
    const LONG result = call->MakeCall(requestId, addresses, countryCode, std::move(params));
    if (result != static_cast<LONG>(requestId)) {
        // TAPI never learns of the call: it goes, and the driver handle stays null.
        *hdCall = nullptr;
        call->GetAddressOwner()->RemoveCallAppearance(call);
    }
    return result;
}

// ---- What the call's feature calculation asks ------------------------------------------------

bool CTSPILineConnection::HasCallInState(DWORD states) {
    // True at the first call in any of the given states; e.g. states CONNECTED|ONHOLD match a held
    // call.
    return ForEachCall(
        [states](CTSPICallAppearance& call) { return (call.GetCallState() & states) != 0; });
}

// True when another conference call that is not idle or disconnected exists on the call's own
// address, or on any address when the caps allow cross-address conferences.
bool CTSPILineConnection::CanAddToConference(CTSPICallAppearance* call) {
    const bool crossAddress =
        (GetLineDevCaps().dwDevCapFlags & LINEDEVCAPFLAGS_CROSSADDRCONF) != 0;
    const auto takesAddress = [&](CTSPIAddressInfo& address) {
        return crossAddress || &address == call->GetAddressOwner();
    };
    return ForEachCall(
        [call](CTSPICallAppearance& other) {
            const DWORD state = other.GetCallState();
            return &other != call &&
                   other.GetCallType() == CTSPICallAppearance::CallType::kConference &&
                   state != LINECALLSTATE_IDLE && state != LINECALLSTATE_DISCONNECTED;
        },
        takesAddress);
}

bool CTSPILineConnection::CanCompleteTransfer(CTSPICallAppearance* call) {
    // An attached call decides alone; without one, the call's address must support making a
    // transfer call.
    if (CTSPICallAppearance* attached = call->GetAttachedCall()) {
        return (attached->GetCallState() & kTransferStates) != 0;
    }
    CTSPIAddressInfo* own = call->GetAddressOwner();
    if (own == nullptr ||
        (own->GetAddressCaps().dwAddrCapFlags & LINEADDRCAPFLAGS_TRANSFERMAKE) == 0) {
        return false;
    }
    return ForEachCall(
        [call](CTSPICallAppearance& other) {
            return &other != call && (other.GetCallState() & kTransferStates) != 0;
        },
        [](CTSPIAddressInfo& address) {
            return (address.GetAddressCaps().dwAddrCapFlags & LINEADDRCAPFLAGS_TRANSFERMAKE) != 0;
        },
        kTransferLockWaitMs);
}

// ---- Close -----------------------------------------------------------------------------------

std::vector<RefPtr<CTSPICallAppearance>> CTSPILineConnection::GetCalls() {
    // Calls whose reference can no longer be taken are left out, so every listed call stays valid
    // after the walk.
    std::vector<RefPtr<CTSPICallAppearance>> calls;
    ForEachCall([&calls](CTSPICallAppearance& call) {
        if (call.TryAddRef()) calls.push_back(RefPtr<CTSPICallAppearance>::Adopt(&call));
        return false;
    });
    return calls;
}

// Addresses are walked in index order, skipping null ones and any the filter rejects (an empty
// filter takes all). Returns true as soon as one address's walk reports true.
bool CTSPILineConnection::ForEachCall(const std::function<bool(CTSPICallAppearance& call)>& visit,
                                      const AddressFilter& takesAddress, DWORD lockWaitMs) {
    const std::size_t count = GetAddressCount();
    for (std::size_t a = 0; a < count; ++a) {
        CTSPIAddressInfo* address = GetAddress(a);
        if (address == nullptr || (takesAddress && !takesAddress(*address))) continue;
        if (address->ForEachCall(visit, lockWaitMs)) return true;
    }
    return false;
}

RefPtr<CTSPICallAppearance> CTSPILineConnection::FindCallIf(
    const std::function<bool(CTSPICallAppearance& call)>& matches) {
    // Stays empty when no call matches or the match's reference could not be taken.
    RefPtr<CTSPICallAppearance> found;
    ForEachCall([&](CTSPICallAppearance& call) {
        // The reference is taken while the address still lists the call.
        if (!matches(call) || !call.TryAddRef()) return false;
        found = RefPtr<CTSPICallAppearance>::Adopt(&call);
        return true;
    });
    return found;
}

void CTSPILineConnection::DropCallsOnClose() {
    // Offer threads are stopped first, so no call is handed to TAPI during the close. Calls are
    // dropped only when the caps carry LINEDEVCAPFLAGS_CLOSEDROP.
    StopOfferingCalls();
    if ((GetLineDevCaps().dwDevCapFlags & LINEDEVCAPFLAGS_CLOSEDROP) == 0) return;
    for (const RefPtr<CTSPICallAppearance>& call : GetCalls()) call->DropInternal();
}

void CTSPILineConnection::RemoveCallsOnClose() {
    // Calls are removed only when the line carries kRemoveCallsAtClose.
    if ((GetFlags() & kRemoveCallsAtClose) == 0) return;
    for (const RefPtr<CTSPICallAppearance>& call : GetCalls()) {
        // A call still in use becomes IDLE first (telling TAPI), then leaves its address.
        if (call->GetCallState() != LINECALLSTATE_IDLE) {
            call->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
        }
        if (CTSPIAddressInfo* address = call->GetAddressOwner()) {
            address->RemoveCallAppearance(call.Get());
        }
    }
}
