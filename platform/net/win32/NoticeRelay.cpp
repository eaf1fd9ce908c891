#include "platform/net/win32/NoticeRelay.h"

#include <utility>

#include "platform/win32/Win32Api.h"

namespace platform::net {
namespace {

// The relay whose connection the calling thread is inside a call of, if any.
thread_local const NoticeRelay* callingInto = nullptr;

Win32Dword WINAPI RunWorkerJob(void* parameter) {
    const std::unique_ptr<std::function<void()>> job(
        static_cast<std::function<void()>*>(parameter));
    (*job)();
    return 0;
}

}  // namespace

NoticeRelay::CallScope::CallScope(const NoticeRelay& relay)
    : previous_(std::exchange(callingInto, &relay)) {}

NoticeRelay::CallScope::~CallScope() { callingInto = previous_; }

bool NoticeRelay::InsideCall() const { return callingInto == this; }

bool NoticeRelay::Deliver(std::function<void()> notice) {
    if (!InsideCall()) {
        RunNotice(notice);
        return true;
    }
    // On the worker the thread is inside no call, so the notice runs there in turn.
    return RunOnWorker(
        [self = shared_from_this(), notice = std::move(notice)] { self->RunNotice(notice); });
}

bool NoticeRelay::RunOnWorker(std::function<void()> work) {
    pendingWork_.fetch_add(1, std::memory_order_acq_rel);
    auto job = std::make_unique<std::function<void()>>(
        [self = shared_from_this(), work = std::move(work)]() mutable {
            work();
            work = nullptr;  // what it holds goes before the relay counts the work as done
            self->pendingWork_.fetch_sub(1, std::memory_order_acq_rel);
        });
    if (!::QueueUserWorkItem(&RunWorkerJob, job.get(), WT_EXECUTEDEFAULT)) {
        pendingWork_.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    job.release();  // RunWorkerJob owns it now
    return true;
}

void NoticeRelay::RunNotice(const std::function<void()>& notice) {
    std::lock_guard delivery(deliveryMutex_);
    notice();
}

}  // namespace platform::net
