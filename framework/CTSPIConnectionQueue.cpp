// The connection's queue of asynchronous requests: placement, the passes that run the head
// request, and completion.
#include "framework/CTSPIConnection.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIDevice.h"
#include "framework/CTSPIRequest.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RequestPartners.h"
#include "tapi/Tapi.h"

namespace {

// One ReceiveData pass running on this thread. A completion of the head inside the pass asks
// the pass to start the next request (startNext) instead of starting it itself, so that a
// chain of requests that complete at once runs as a loop, not as ever deeper recursion.
struct DispatchPass {
    // The connection whose ReceiveData opened this pass; RunningPassOf matches on it.
    const CTSPIConnection* connection;
    // The pass that was innermost on this thread when this one began, which may belong to another
    // connection; the passes form a stack.
    DispatchPass* outer;
    // Set by StartNextRequest and cleared by TakeStartNext in ReceiveData's loop.
    bool startNext = false;
};

// Top of this thread's stack of passes; null when no pass runs here. Because it is thread_local, a
// completion on another thread never sees this pass, so it starts the next request itself.
thread_local DispatchPass* innermostPass = nullptr;

// Pushes its pass on construction and pops it on destruction, so passes must end in reverse order
// of starting, which scoped locals ensure. Copying is deleted because the stack holds the address
// of pass_.
class ScopedDispatchPass {
public:
    explicit ScopedDispatchPass(const CTSPIConnection* connection)
        : pass_{.connection = connection, .outer = innermostPass} {
        innermostPass = &pass_;
    }
    ~ScopedDispatchPass() { innermostPass = pass_.outer; }
    ScopedDispatchPass(const ScopedDispatchPass&) = delete;
    ScopedDispatchPass& operator=(const ScopedDispatchPass&) = delete;

    // Reads and clears the flag in one step, so a request asked for during a round is started
    // once.
    bool TakeStartNext() { return std::exchange(pass_.startNext, false); }

private:
    DispatchPass pass_;
};

// Walks outward from the innermost pass and returns the innermost pass for this connection, or
// null if none runs on this thread.
DispatchPass* RunningPassOf(const CTSPIConnection* connection) {
    for (DispatchPass* pass = innermostPass; pass != nullptr; pass = pass->outer) {
        if (pass->connection == connection) return pass;
    }
    return nullptr;
}

bool IsDrop(const CTSPIRequest* request) {
    return request->GetRequestType() == RequestType::kDropCall;
}

}  // namespace

// The table ends at a kEndOfRequestMap row, and a null table gives an empty map. A later row
// overwrites an earlier row of the same type, matching the table fallback in FindRequestHandler.
// For example, rows {A,h1}, {A,h2}, end give map[A] == h2.
CTSPIConnection::RequestHandlerMap CTSPIConnection::BuildRequestHandlerMap(
    const RequestMapEntry* table) {
    RequestHandlerMap map;
    if (table == nullptr) return map;
    for (const RequestMapEntry* row = table; row->type != kEndOfRequestMap; ++row) {
        map[row->type] = row->handler;
    }
    return map;
}

// Returns false for a null request or one that CanAddRequest refuses. On success the queue owns
// the caller's reference. When the request lands at the head, ReceiveData(nullptr) starts it only
// after the lock is released. A drop is aimed at the first request that has not started, so it
// waits behind running requests but goes ahead of waiting ones; the device may still move it
// through `position`.
bool CTSPIConnection::QueueRequest(RefPtr<CTSPIRequest> request) {
    if (!request) return false;
    bool becameHead = false;
    {
        const ObjectLockGuard guard(this);
        // kQueueEnd goes to InsertRequest, which appends for any position past the size.
        DWORD position = IsDrop(request.Get()) ? DropPositionLockHeld() : kQueueEnd;
        // A refused request is released when `request` ends, after the lock is given back.
        if (!CanAddRequest(request.Get(), &position)) return false;
        // Detach hands the reference to the queue, where CompleteRequest releases it or
        // CompleteMatchingRequests adopts it.
        becameHead = InsertRequest(request.Detach(), position);
    }
    if (becameHead) ReceiveData(nullptr);
    return true;
}

// Index of the first not-started request, or the size when every request has started. For example,
// states [STARTED, NOTSTARTED] give 1, and an empty queue gives 0, so the drop becomes head.
DWORD CTSPIConnection::DropPositionLockHeld() const {
    const auto firstWaiting = std::find_if(requests_.begin(), requests_.end(), [](auto* r) {
        return r->GetState() == REQSTATE_NOTSTARTED;
    });
    return static_cast<DWORD>(std::distance(requests_.begin(), firstWaiting));
}

// Reports whether the request is now the head to be started. Position 0 always reports true, even
// ahead of a running head. A middle position never does. A position past the end reports true only
// when the queue was empty. A position equal to the size is inserted at the end and reports false.
bool CTSPIConnection::InsertRequest(CTSPIRequest* request, DWORD position) {
    const ObjectLockGuard guard(this);
    if (position == 0) {
        requests_.push_front(request);
        return true;
    }
    if (position > requests_.size()) {
        const bool wasEmpty = requests_.empty();
        requests_.push_back(request);
        return wasEmpty;
    }
    requests_.insert(std::next(requests_.begin(), position), request);
    return false;
}

// The shared reference keeps the head alive after the lock is dropped, even if it is completed and
// removed meanwhile.
RefPtr<CTSPIRequest> CTSPIConnection::GetCurrentRequest() {
    const ObjectLockGuard guard(this);
    if (requests_.empty()) return {};
    return RefPtr<CTSPIRequest>::Share(requests_.front());
}

// Only a not-started head is marked started; a head that is already running is returned as it is,
// so later data reaches it.
RefPtr<CTSPIRequest> CTSPIConnection::StartCurrentRequest() {
    const ObjectLockGuard guard(this);
    if (requests_.empty()) return {};
    CTSPIRequest* head = requests_.front();
    if (head->GetState() == REQSTATE_NOTSTARTED) head->SetState(REQSTATE_STARTED);
    return RefPtr<CTSPIRequest>::Share(head);
}

// Opens a pass, hands `data` to the head, then starts each successor whose predecessor completed
// inside this pass. Successors get null because the data was meant for the first request. Returns
// true when the head's handler consumed the data; otherwise non-null data goes to
// OnUnsolicitedMessage.
bool CTSPIConnection::ReceiveData(const void* data) {
    ScopedDispatchPass pass(this);
    bool consumed = false;
    if (const RefPtr<CTSPIRequest> head = StartCurrentRequest()) {
        consumed = DispatchRequest(head.Get(), data);
    }
    while (pass.TakeStartNext()) {
        if (const RefPtr<CTSPIRequest> next = StartCurrentRequest()) {
            DispatchRequest(next.Get(), nullptr);
        }
    }
    if (consumed) return true;
    return data != nullptr && OnUnsolicitedMessage(data);
}

// Has three outcomes. A type with no row completes with the line or phone "operation failed"
// error. A row with a null handler completes with 0. Any other row returns its handler's result. A
// completion of the head here, inside a pass, only sets startNext.
bool CTSPIConnection::DispatchRequest(CTSPIRequest* request, const void* data) {
    const std::optional<RequestHandler> row = FindRequestHandler(request->GetRequestType());
    if (!row) {
        CompleteRequest(request, IsLine() ? LINEERR_OPERATIONFAILED : PHONEERR_OPERATIONFAILED);
        return false;
    }
    if (*row == nullptr) {
        CompleteRequest(request, 0);
        return false;
    }
    return (*row)(*this, request, data);
}

// A handler map, when present, wins over the table: an absent type gives nullopt, and a row with a
// null handler gives an engaged optional holding null. The table fallback gives nullopt for a null
// table or an absent type.
std::optional<CTSPIConnection::RequestHandler> CTSPIConnection::FindRequestHandler(
    RequestType type) const {
    if (const RequestHandlerMap* map = GetRequestHandlerMap()) {
        const auto row = map->find(type);
        if (row == map->end()) return std::nullopt;
        return row->second;
    }
    // A class without a map of its own: its table, where the last row of a type counts.
    std::optional<RequestHandler> found;
    const RequestMapEntry* table = GetRequestMap();
    for (const RequestMapEntry* row = table; row != nullptr && row->type != kEndOfRequestMap;
         ++row) {
        if (row->type == type) found = row->handler;
    }
    return found;
}

// No unsolicited handling by default, so ReceiveData returns false for data that no request
// consumed.
bool CTSPIConnection::OnUnsolicitedMessage(const void* /*data*/) { return false; }

// Does nothing for null or already completed requests. With `remove` false, the request stays
// queued and unmarked. RunCompletion and TellTapi run after both locks are released; `hold` keeps
// the request alive past the Release below.
void CTSPIConnection::CompleteRequest(CTSPIRequest* request, LONG result, bool tellTapi,
                                      bool remove) {
    if (request == nullptr) return;
    const RefPtr<CTSPIRequest> hold = RefPtr<CTSPIRequest>::Share(request);
    bool wasHead = false;
    bool tell = false;
    bool unlinked = false;
    {
        // Connection, then request (lock order): the check, the mark and the unlink are one
        // step for every route that completes a request.
        ObjectLockGuard connectionGuard(this);
        ObjectLockGuard requestGuard(request);
        if (request->IsCompletedLockHeld()) return;
        // Taken before the unlink, which would change the front.
        wasHead = !requests_.empty() && requests_.front() == request;
        tell = request->ClaimResponseLockHeld(tellTapi);
        if (remove) {
            request->MarkCompletedLockHeld();
            unlinked = RemoveRequestLockHeld(request) > 0;
        }
    }
    request->RunCompletion(result);
    if (tell) TellTapi(request, result);
    if (!remove) return;
    // Only a request that was actually unlinked gives back the queue's reference.
    if (unlinked) request->Release();  // the queue's reference
    // Only removing the head starts the next request; removing a waiting request leaves the
    // running head alone.
    if (wasHead && GetRequestCount() > 0) StartNextRequest();
}

// Inside a pass of this connection on this thread, it only sets the flag. For example, A completes
// synchronously, the flag is set, the loop starts B, and B completes and sets it again, so the
// depth stays one. Outside a pass, it opens a new pass now.
void CTSPIConnection::StartNextRequest() {
    if (DispatchPass* pass = RunningPassOf(this)) {
        pass->startNext = true;
        return;
    }
    ReceiveData(nullptr);
}

// Without a device, nothing is reported.
void CTSPIConnection::TellTapi(CTSPIRequest* request, LONG result) {
    if (device_ != nullptr) device_->OnAsynchRequestComplete(result, request);
}

// Under the connection lock, it takes matches one at a time: each is marked completed, unlinked
// and kept with the queue's reference. Outside the lock, partner follow-ups run first, then each
// taken request is reported and its completion runs. Unlike CompleteRequest, it reports before
// completion and never starts a next request.
void CTSPIConnection::CompleteMatchingRequests(CTSPICallAppearance* call, std::int32_t type,
                                               LONG result, bool onlyNotStarted,
                                               CTSPIRequest* skip) {
    struct Taken {
        RefPtr<CTSPIRequest> request;  // the queue's reference
        bool tell;
    };
    std::vector<Taken> taken;
    MatchFollowUps followUps;
    {
        const ObjectLockGuard connectionGuard(this);
        for (;;) {
            // An override of IsMatchingRequest may change the queue, so each round looks again
            // from the head.
            const std::vector<CTSPIRequest*> queued(requests_.begin(), requests_.end());
            CTSPIRequest* match = nullptr;
            for (CTSPIRequest* candidate : queued) {
                if (candidate == skip) continue;
                // Skips a candidate that an earlier IsMatchingRequest call in this round took off
                // the queue.
                if (std::find(requests_.begin(), requests_.end(), candidate) == requests_.end()) {
                    continue;
                }
                if (IsMatchingRequest(candidate, call, type, onlyNotStarted, followUps)) {
                    match = candidate;
                    break;
                }
            }
            if (match == nullptr) break;
            const ObjectLockGuard requestGuard(match);
            // Any state other than started counts as a cancel and goes to OnRequestCanceled.
            if (match->GetState() != REQSTATE_STARTED) OnRequestCanceled(match);
            match->MarkCompletedLockHeld();
            const bool tell = match->ClaimResponseLockHeld(true);
            RemoveRequestLockHeld(match);
            // Adopt takes over the queue's reference, which is released when `taken` ends, after
            // the completions.
            taken.push_back({RefPtr<CTSPIRequest>::Adopt(match), tell});
        }
    }
    for (const RefPtr<CTSPICallAppearance>& partner : followUps.detach) partner->DetachCall();
    for (const RefPtr<CTSPICallAppearance>& partner : followUps.setIdle) {
        partner->SetCallState(LINECALLSTATE_IDLE, 0, 0, true);
    }
    for (const Taken& entry : taken) {
        if (entry.tell) TellTapi(entry.request.Get(), result);
        entry.request->RunCompletion(result);
    }
}

// Matches every request of any type and state, with no call and nothing skipped.
void CTSPIConnection::CompleteAllRequestsOnClose() {
    CompleteMatchingRequests(nullptr, kAnyRequestType, kQueueClosedResult, false, nullptr);
}

// Both filters must pass. A null call, or the request's own call, then matches. Any other call is
// left to MatchesAsPartner, which may add partners to `followUps`.
bool CTSPIConnection::IsMatchingRequest(CTSPIRequest* request, CTSPICallAppearance* call,
                                        std::int32_t type, bool onlyNotStarted,
                                        MatchFollowUps& followUps) {
    const bool typeMatches =
        type == kAnyRequestType || type == static_cast<std::int32_t>(request->GetRequestType());
    const bool stateMatches = !onlyNotStarted || request->GetState() == REQSTATE_NOTSTARTED;
    if (!typeMatches || !stateMatches) return false;
    if (call == nullptr || call == request->GetCallInfo()) return true;
    return MatchesAsPartner(*request, *call, followUps);
}

// Returns the first queued request of the type in queue order; a null call matches any call.
RefPtr<CTSPIRequest> CTSPIConnection::FindRequest(CTSPICallAppearance* call, RequestType type) {
    const ObjectLockGuard guard(this);
    for (CTSPIRequest* request : requests_) {
        if (request->GetRequestType() != type) continue;
        if (call != nullptr && request->GetCallInfo() != call) continue;
        return RefPtr<CTSPIRequest>::Share(request);
    }
    return {};
}

std::size_t CTSPIConnection::GetRequestCount() {
    const ObjectLockGuard guard(this);
    return requests_.size();
}

std::size_t CTSPIConnection::RemoveRequest(CTSPIRequest* request) {
    const ObjectLockGuard guard(this);
    return RemoveRequestLockHeld(request);
}

// Returns 0 when the request is not queued and 1 when it is erased.
std::size_t CTSPIConnection::RemoveRequestLockHeld(CTSPIRequest* request) {
    // A request is queued once (QueueRequest takes a new one), and nearly always leaves from
    // the head: stop at the first entry.
    const auto entry = std::find(requests_.begin(), requests_.end(), request);
    if (entry == requests_.end()) return 0;
    requests_.erase(entry);
    return 1;
}

// Blocks until no drop for `call` remains queued; the yield keeps the re-check from spinning hot.
void CTSPIConnection::WaitForPendingDrops(CTSPICallAppearance* call) {
    while (const RefPtr<CTSPIRequest> drop = FindRequest(call, RequestType::kDropCall)) {
        drop->WaitForCompletion(INFINITE);
        // A drop completed without leaving the queue stays found: wait for it to leave.
        if (drop->GetState() != REQSTATE_COMPLETED) std::this_thread::yield();
    }
}

// A null request gives kPending without waiting.
LONG CTSPIConnection::WaitForRequest(CTSPIRequest* request, DWORD milliseconds) {
    return request != nullptr ? request->WaitForCompletion(milliseconds) : CTSPIRequest::kPending;
}

// With no device, every request is accepted at the position given; the device may rewrite
// `position`.
bool CTSPIConnection::CanAddRequest(CTSPIRequest* request, DWORD* position) {
    return device_ == nullptr || device_->CanAddRequest(this, request, position);
}

void CTSPIConnection::OnRequestCanceled(CTSPIRequest* request) {
    if (device_ != nullptr) device_->OnRequestCanceled(this, request);
}

void CTSPIConnection::OnRequestComplete(CTSPIRequest* /*request*/, LONG /*result*/) {}

void CTSPIConnection::OnTimer() {}

// With neither a table nor a map, FindRequestHandler gives nullopt, so every request fails with
// "operation failed".
const CTSPIConnection::RequestMapEntry* CTSPIConnection::GetRequestMap() const { return nullptr; }

const CTSPIConnection::RequestHandlerMap* CTSPIConnection::GetRequestHandlerMap() const {
    return nullptr;
}
