/*
 * Implements one queued request's lifetime and completion. The constructor takes a reference on
 * the call, and the destructor releases it. SetState moves the state with a compare-exchange loop
 * that never leaves REQSTATE_COMPLETED. The connection completes a request by claiming the
 * response and marking it completed under the request's lock, then calling RunCompletion, which
 * stores the result, runs the hooks and wakes every thread blocked in WaitForCompletion.
 */
#include "framework/CTSPIRequest.h"

#include <chrono>

#include "framework/CTSPICallAppearance.h"
#include "framework/CTSPIConnection.h"
#include "framework/ObjectLockGuard.h"
#include "platform/Clock.h"

namespace {

// A single counter shared by every request in the process, used only by NextCompletionId.
std::atomic<DWORD> lastCompletionId{0};

}  // namespace

CTSPIRequest::CTSPIRequest(RequestType type, CTSPIConnection* connection,
                           CTSPICallAppearance* call, DRV_REQUESTID requestId)
    : type_(type),
      name_(RequestTypeName(type)),
      connection_(connection),
      call_(call),
      requestId_(RequestTypeIsAsynchronous(type) ? requestId : 0) {
    if (call_ != nullptr) call_->AddRef();
}

CTSPIRequest::CTSPIRequest(const CTSPIRequest& other)
    : CTSPIBaseObject(other),
      type_(other.type_),
      name_(other.name_),
      connection_(other.connection_),
      call_(other.call_),
      requestId_(other.requestId_),
      result_(other.GetResult()),
      stateTime_(other.GetStateTime()),
      state_(other.GetState()),
      responseSent_(other.responseSent_.load(std::memory_order_acquire)) {
    if (call_ != nullptr) call_->AddRef();
}

CTSPIRequest::~CTSPIRequest() {
    SignalWaiters();
    if (call_ != nullptr) call_->Release();
}

void CTSPIRequest::OnFailure(LONG /*result*/) {}

CTSPIConnection* CTSPIRequest::GetLineOwner() const {
    return connection_ != nullptr && connection_->IsLine() ? connection_ : nullptr;
}

void CTSPIRequest::SetState(DWORD state) {
    DWORD current = GetState();
    // If another thread completes the request between the load and the exchange, the failed
    // exchange reloads `current` as COMPLETED and the loop exits without overwriting it. A
    // spurious failure of the weak exchange simply retries.
    while (current != REQSTATE_COMPLETED) {
        stateTime_.store(platform::GetTickCount(), std::memory_order_release);
        if (state_.compare_exchange_weak(current, state, std::memory_order_acq_rel)) return;
    }
}

bool CTSPIRequest::HaveSentResponse() const {
    return requestId_ == 0 || responseSent_.load(std::memory_order_acquire);
}

bool CTSPIRequest::MarkInProgress() {
    ObjectLockGuard guard(this, ObjectLockGuard::LockMode::kReferenceOnly);
    // Only the reference is taken at construction. The lock itself is tried for at most
    // kMarkInProgressWaitMs, and giving up returns false for this pass.
    if (!guard.Lock(kMarkInProgressWaitMs)) return false;
    if (GetState() != REQSTATE_STARTED) return false;
    SetState(REQSTATE_INPROGRESS);
    return true;
}

LONG CTSPIRequest::WaitForCompletion(DWORD milliseconds) {
    // Once the result is signalled, the result is returned without taking the lock or counting a
    // waiter.
    if (resultSignalled_.load(std::memory_order_acquire)) return GetResult();
    ObjectLockGuard lock(this);  // a reference for the whole wait, and the request's lock
    const auto signalled = [this] { return resultSignalled_.load(std::memory_order_acquire); };
    waiters_.fetch_add(1, std::memory_order_acq_rel);
    bool done = true;
    if (milliseconds == INFINITE) {
        // The predicate is checked under the same lock that SignalWaiters holds while it sets the
        // flag, so a signal arriving just before the wait starts is not lost.
        completed_.wait(lock, signalled);
    } else {
        done = completed_.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
    }
    waiters_.fetch_sub(1, std::memory_order_acq_rel);
    return done ? GetResult() : kPending;
}

DWORD CTSPIRequest::NextCompletionId() {
    DWORD id = lastCompletionId.fetch_add(1, std::memory_order_relaxed) + 1;
    // After the wrap at 2^32 the counter passes 0 once; that number is skipped.
    while (id == 0) id = lastCompletionId.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

bool CTSPIRequest::ClaimResponseLockHeld(bool tellTapi) {
    const bool alreadySent = responseSent_.load(std::memory_order_acquire);
    if (!alreadySent && tellTapi) responseSent_.store(true, std::memory_order_release);
    // For example, with id 5 the first call with `tellTapi` true returns true and marks the
    // response sent; a second such call returns false. A call with `tellTapi` false neither marks
    // the response nor returns true.
    return requestId_ != 0 && !alreadySent && tellTapi;
}

void CTSPIRequest::MarkCompletedLockHeld() {
    stateTime_.store(platform::GetTickCount(), std::memory_order_release);
    state_.store(REQSTATE_COMPLETED, std::memory_order_release);
}

void CTSPIRequest::RunCompletion(LONG result) {
    // The result is stored before the hooks run, so the hooks, OnFailure and any waiter woken
    // afterwards all see it through GetResult.
    result_.store(result, std::memory_order_release);
    if (connection_ != nullptr) connection_->OnRequestComplete(this, result);
    if (call_ != nullptr) call_->OnRequestComplete(this, result);
    if (result != 0) OnFailure(result);
    SignalWaiters();
}

void CTSPIRequest::SignalWaiters() {
    {
        // The flag is set under the request's lock, so a waiter checking its predicate cannot miss
        // it. The notify itself happens after the lock is released.
        const ObjectLockGuard lock(this);
        resultSignalled_.store(true, std::memory_order_release);
    }
    completed_.notify_all();
}
