// Orders the feature recalculations of one line or address that run on several threads at once.
#pragma once

#include <atomic>
#include <cstdint>

// Each recalculation takes a ticket before it reads its inputs (status flags, counters, other
// objects' features); its result is applied only while no later ticket has been applied. Two
// recalculations racing a change of their inputs therefore never leave the older result in
// place: what is shown always comes from the newest inputs read.
//
// Threading: Take is thread-safe (lock-free). Admit is called with the owner's object lock held,
// which guards the last applied ticket.
class FeatureTickets {
public:
    std::uint64_t Take() { return next_.fetch_add(1) + 1; }

    // True, and the ticket recorded, when no later ticket has been applied.
    bool AdmitLockHeld(std::uint64_t ticket) {
        if (ticket < applied_) return false;
        applied_ = ticket;
        return true;
    }

private:
    std::atomic<std::uint64_t> next_{0};
    std::uint64_t applied_ = 0;  // under the owner's object lock
};
