// The provider's library timer: deletes released calls after a delay and ticks timed calls.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Types.h"

class CTSPICallAppearance;

// One thread per provider that, every kIntervalMs, deletes the released calls whose delay has
// passed and then ticks the timed calls; when it is stopped it deletes every call still
// waiting. The deleted-call list (in the order of marking) and the timed-call list live here.
//
// Lifetime: owned by the provider object, which starts the thread with its first device and
// stops it with its last; Shutdown (or the destructor) stops it for good and deletes whatever
// is left. Several generations of the thread may overlap briefly: a stopped thread finishes its
// last pass while a new one runs; both work under the same section.
//
// Thread-safe. Both lists and the thread's state are guarded by the provider's critical
// section, passed in; methods named ...LockHeld expect the caller to hold it, the others enter
// it. Lock order (see docs/DESIGN.md): a thread holding an object's lock may enter the section;
// this timer never takes an object's lock while it holds it. Timed calls are ticked
// (CTSPICallAppearance::OnTimer) after the section has been left, each with a reference taken
// under it, and released calls are destroyed after it has been left.
class LibraryTimer {
public:
    static constexpr DWORD kIntervalMs = 500;
    // The thread's name, as /proc/<pid>/task/<tid>/comm shows it.
    static constexpr const char* kThreadName = "LibraryTimer";

    explicit LibraryTimer(platform::CriticalSection& section);
    // Shutdown.
    ~LibraryTimer();
    LibraryTimer(const LibraryTimer&) = delete;
    LibraryTimer& operator=(const LibraryTimer&) = delete;

    // Starts a thread unless one runs. Returns once the thread carries its name.
    void StartLockHeld();
    // Tells the running thread to end and hands it to the caller, who joins it after leaving
    // the section (the thread's last pass enters it). An empty thread when none runs.
    [[nodiscard]] platform::Thread StopLockHeld();
    bool IsRunningLockHeld() const { return thread_.Joinable(); }
    bool IsRunning() const;

    // Stops the thread, waits for it, and deletes every call still on the deleted-call list.
    void Shutdown();

    // Queues a released call for deletion; it leaves the timed-call list at once.
    void MarkCallDeleted(CTSPICallAppearance* call);
    // Appends the call to the timed-call list unless it is there already or is being released.
    void AddCallToTimerList(CTSPICallAppearance* call);
    std::size_t TimedCallCount() const;
    std::size_t DeletedCallCount() const;
    // How long a released call waits before it is deleted, by the length of the list.
    static DWORD DeletedCallDelay(std::size_t deletedCallCount);

    // One pass at the current tick: deletes the released calls old enough, then ticks the timed
    // calls; a call whose tick reports nothing left to time leaves the list. The thread runs it
    // every kIntervalMs; tests run it directly.
    void RunPass();

private:
    struct DeletedCall {
        CTSPICallAppearance* call;  // owned: deleted by this timer
        DWORD markedTick;
    };
    enum class Expiry { kOldEnough, kAll };

    void Run(platform::Event& stop);
    // Takes off the deleted-call list every call older than the delay (or all).
    std::vector<CTSPICallAppearance*> TakeExpiredCallsLockHeld(Expiry expiry);
    void DeleteAllReleasedCalls();
    static void DestroyCalls(const std::vector<CTSPICallAppearance*>& calls);

    platform::CriticalSection& section_;
    platform::Thread thread_;                     // guarded by section_
    std::shared_ptr<platform::Event> stopEvent_;  // the running thread's; guarded by section_
    std::deque<DeletedCall> deletedCalls_;        // guarded by section_
    std::deque<CTSPICallAppearance*> timedCalls_;  // no reference held; guarded by section_
};
