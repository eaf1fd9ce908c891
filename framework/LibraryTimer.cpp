#include "framework/LibraryTimer.h"

#include <algorithm>

#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/RefPtr.h"
#include "framework/Trace.h"
#include "platform/Clock.h"

LibraryTimer::LibraryTimer(platform::CriticalSection& section) : section_(section) {}

LibraryTimer::~LibraryTimer() { Shutdown(); }

void LibraryTimer::StartLockHeld() {
    if (thread_.Joinable()) return;
    // Each run has its own stop event, so a start right after a stop never resets the event the
    // ending thread still waits for.
    auto stop = std::make_shared<platform::Event>(platform::EventReset::kManual);
    stopEvent_ = stop;
    thread_ = platform::Thread(
        [this, stop] {
            Trace(trace_level::kThreads, u"LibraryTimerThread(0x%lx) starting\n",
                  platform::CurrentThreadId());
            Run(*stop);
            Trace(trace_level::kThreads, u"LibraryTimerThread(0x%lx) ending\n",
                  platform::CurrentThreadId());
        },
        kThreadName);
}

platform::Thread LibraryTimer::StopLockHeld() {
    if (stopEvent_) stopEvent_->Set();
    stopEvent_.reset();
    return std::move(thread_);
}

bool LibraryTimer::IsRunning() const {
    CEnterCriticalSection enter(section_);
    return IsRunningLockHeld();
}

void LibraryTimer::Shutdown() {
    platform::Thread stopping;
    {
        CEnterCriticalSection enter(section_);
        stopping = StopLockHeld();
    }
    stopping.Join();
    DeleteAllReleasedCalls();
    CEnterCriticalSection enter(section_);
    timedCalls_.clear();
}

void LibraryTimer::MarkCallDeleted(CTSPICallAppearance* call) {
    CEnterCriticalSection enter(section_);
    std::erase(timedCalls_, call);
    deletedCalls_.push_back(DeletedCall{call, platform::GetTickCount()});
}

void LibraryTimer::AddCallToTimerList(CTSPICallAppearance* call) {
    CEnterCriticalSection enter(section_);
    // A call being released is on its way to the deleted-call list and must not be ticked.
    if (call->RefCount() <= 0) return;
    if (std::ranges::find(timedCalls_, call) != timedCalls_.end()) return;
    timedCalls_.push_back(call);
}

std::size_t LibraryTimer::TimedCallCount() const {
    CEnterCriticalSection enter(section_);
    return timedCalls_.size();
}

std::size_t LibraryTimer::DeletedCallCount() const {
    CEnterCriticalSection enter(section_);
    return deletedCalls_.size();
}

DWORD LibraryTimer::DeletedCallDelay(std::size_t deletedCallCount) {
    if (deletedCallCount <= 50) return 5000;
    if (deletedCallCount <= 100) return 1666;
    return 2500;
}

void LibraryTimer::RunPass() {
    std::vector<CTSPICallAppearance*> expired;
    std::vector<RefPtr<CTSPICallAppearance>> timed;
    {
        CEnterCriticalSection enter(section_);
        expired = TakeExpiredCallsLockHeld(Expiry::kOldEnough);
        for (CTSPICallAppearance* call : timedCalls_) {
            if (call->TryAddRef()) timed.push_back(RefPtr<CTSPICallAppearance>::Adopt(call));
        }
    }
    // Destroyed outside the section: a call's destruction takes other objects' locks, which
    // threads holding them may ask the section after.
    DestroyCalls(expired);

    // A call's timer work tells TAPI and the line: it runs outside the section, each call held
    // by the reference taken above.
    std::vector<CTSPICallAppearance*> done;
    for (const RefPtr<CTSPICallAppearance>& call : timed) {
        if (call->OnTimer()) done.push_back(call.Get());
    }
    {
        CEnterCriticalSection enter(section_);
        // Work that arrived after the call's pass keeps it listed: the call states its work
        // before it asks to be listed, and that asking waits for this section.
        std::erase_if(timedCalls_, [&done](CTSPICallAppearance* call) {
            return std::ranges::find(done, call) != done.end() && !call->HasTimedWork();
        });
    }
    // The pass's references go after the section: a last one hands its call to the
    // deleted-call list, which enters it.
}

void LibraryTimer::Run(platform::Event& stop) {
    { CEnterCriticalSection enter(section_); }  // wait for the starter to leave the section
    while (stop.Wait(kIntervalMs) == WAIT_TIMEOUT) RunPass();
    DeleteAllReleasedCalls();
}

void LibraryTimer::DeleteAllReleasedCalls() {
    std::vector<CTSPICallAppearance*> remaining;
    {
        CEnterCriticalSection enter(section_);
        Trace(trace_level::kCalls, u"Emptying deleted call list [Count=%ld]\n",
              deletedCalls_.size());
        remaining = TakeExpiredCallsLockHeld(Expiry::kAll);
    }
    DestroyCalls(remaining);
}

std::vector<CTSPICallAppearance*> LibraryTimer::TakeExpiredCallsLockHeld(Expiry expiry) {
    std::vector<CTSPICallAppearance*> expired;
    const DWORD now = platform::GetTickCount();
    const DWORD delay = DeletedCallDelay(deletedCalls_.size());
    while (!deletedCalls_.empty()) {
        const DeletedCall& oldest = deletedCalls_.front();
        // The list is in the order of marking: the rest are younger.
        if (expiry == Expiry::kOldEnough && now - oldest.markedTick <= delay) break;
        Trace(trace_level::kCalls, u"Deleting call 0x%lx, CallID=0x%lx [Count=%ld]\n",
              static_cast<const void*>(oldest.call), oldest.call->GetCallID(),
              deletedCalls_.size());
        expired.push_back(oldest.call);
        deletedCalls_.pop_front();
    }
    return expired;
}

void LibraryTimer::DestroyCalls(const std::vector<CTSPICallAppearance*>& calls) {
    for (CTSPICallAppearance* call : calls) delete call;  // the count is not consulted
}
