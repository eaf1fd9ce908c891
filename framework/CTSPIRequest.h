// One asynchronous TAPI request, from its acceptance until its outcome is known.
#pragma once

#include <atomic>
#include <condition_variable>
#include <string_view>

#include "framework/CTSPIBaseObject.h"
#include "framework/RequestTypes.h"
#include "platform/Types.h"
#include "tapi/TapiTypes.h"

class CTSPICallAppearance;
class CTSPIConnection;

// Request states (CTSPIRequest::GetState). Handlers use small values of their own between
// REQSTATE_STARTED and REQSTATE_COMPLETED.
inline constexpr DWORD REQSTATE_NOTSTARTED = 0xFFFF0002u;  // queued, waiting for its turn
inline constexpr DWORD REQSTATE_STARTED = 0;               // the head of its queue, run once
inline constexpr DWORD REQSTATE_INPROGRESS = 1;            // its handler has acted
inline constexpr DWORD REQSTATE_COMPLETED = 0xFFFF0003u;   // completed and unlinked; final

// One request queued on a line or phone: which TAPI function it stands for, the connection
// whose queue runs it, the call it concerns, TAPI's request id (0 for a request the framework
// made for itself, whose completion TAPI never hears of), its state and its result.
//
// Lifetime: the creator receives the request with one reference and hands it to the queue
// (CTSPIConnection::QueueRequest), which gives it back when the request is completed and
// removed. Every other user (a handler pass, a waiter, a completing thread) holds a reference of
// its own while it uses the request. The request holds one reference on its call; it does not
// hold its connection, which outlives its queue.
//
// Thread-safe. Type, name, id, connection and call never change. State, state time and result
// are atomic words. The request's own lock guards the response-sent flag and the completion
// mark, and is the lock the waiters wait under; completion takes it only after its connection's
// lock (lock order in docs/DESIGN.md) and never holds it while hooks or TAPI's callback run.
//
// Request types: one subclass per type, each passing its RequestType (the name comes from the
// type table) and adding its payload; OnFailure is the only operation a type overrides.
class CTSPIRequest : public CTSPIBaseObject {
public:
    // The result while the request is pending, and of a wait that timed out.
    static constexpr LONG kPending = -1;
    // How long MarkInProgress waits for the request's lock before giving up for this pass.
    static constexpr DWORD kMarkInProgressWaitMs = 50;

    // Takes a reference of its own on `call` (when given). A type that TAPI answers at once
    // (RequestTypeIsAsynchronous false) keeps id 0 whatever `requestId` says.
    CTSPIRequest(RequestType type, CTSPIConnection* connection, CTSPICallAppearance* call,
                 DRV_REQUESTID requestId);
    // Everything but the waiters; the copy takes its own reference on the call and has a fresh
    // lock and a reference count of 1.
    CTSPIRequest(const CTSPIRequest& other);
    CTSPIRequest& operator=(const CTSPIRequest&) = delete;
    // Wakes any waiter once more and releases the call.
    ~CTSPIRequest() override;

    // Runs once, after the completion hooks, when the request completes with a non-zero result:
    // a type that made calls or links before the telephone system confirmed them takes them
    // back here. Nothing in the base.
    virtual void OnFailure(LONG result);

    std::u16string_view GetName() const { return name_; }
    RequestType GetRequestType() const { return type_; }
    CTSPIConnection* GetConnectionInfo() const { return connection_; }
    // The connection when it is a line; null for a phone.
    CTSPIConnection* GetLineOwner() const;
    CTSPICallAppearance* GetCallInfo() const { return call_; }
    DRV_REQUESTID GetAsynchRequestId() const { return requestId_; }
    // kPending until a completion stored a result.
    LONG GetResult() const { return result_.load(std::memory_order_acquire); }
    DWORD GetState() const { return state_.load(std::memory_order_acquire); }
    DWORD GetStateTime() const { return stateTime_.load(std::memory_order_acquire); }

    // Stamps the current tick and moves to `state`; a completed request stays completed.
    void SetState(DWORD state);

    // Whether TAPI has been told of the outcome, or never will be (request id 0).
    bool HaveSentResponse() const;

    // Moves a started request to REQSTATE_INPROGRESS. True exactly once: handlers act only
    // when it returns true, so that a request's message goes out once although the handler
    // runs again with every message and tick. False before the queue started the request,
    // after completion, and when another thread holds the request's lock for longer than
    // kMarkInProgressWaitMs (the handler tries again on its next pass).
    bool MarkInProgress();

    // The stored result once the request has completed, waiting at most `milliseconds`
    // (INFINITE: without limit); kPending when the wait ran out. Any number of threads may
    // wait at once; each takes a reference for its wait. Must not be called while the calling
    // thread holds the request's lock.
    LONG WaitForCompletion(DWORD milliseconds);

    // How many threads are waiting now. For diagnostics and tests.
    int WaiterCount() const { return waiters_.load(std::memory_order_acquire); }

    // A fresh completion id for a kept lineCompleteCall: unique among those handed out and
    // never 0.
    static DWORD NextCompletionId();

private:
    friend class CTSPIConnection;

    // Completion as the queue drives it (CTSPIConnection). The *LockHeld ones expect the
    // request's lock held.
    // Whether TAPI is to be told of this completion; marks the response as sent when
    // `tellTapi` asks for it, so TAPI hears of a request at most once.
    bool ClaimResponseLockHeld(bool tellTapi);
    bool IsCompletedLockHeld() const { return GetState() == REQSTATE_COMPLETED; }
    void MarkCompletedLockHeld();
    // Stores the result, runs the connection's and the call's completion hooks, OnFailure for a
    // non-zero result, and wakes the waiters. Runs without any lock held.
    void RunCompletion(LONG result);
    // Marks the result as there for the waiters and wakes them all.
    void SignalWaiters();

    const RequestType type_;
    const std::u16string_view name_;
    CTSPIConnection* const connection_;  // not referenced: the connection outlives its queue
    CTSPICallAppearance* const call_;     // one reference held, released by the destructor
    const DRV_REQUESTID requestId_;
    std::atomic<LONG> result_{kPending};
    std::atomic<DWORD> stateTime_{0};
    std::atomic<DWORD> state_{REQSTATE_NOTSTARTED};
    std::atomic<bool> responseSent_{false};     // changed under the request's lock
    std::atomic<bool> resultSignalled_{false};  // changed under the request's lock
    std::atomic<int> waiters_{0};               // changed under the request's lock
    std::condition_variable_any completed_;  // waited on under the request's lock
};
