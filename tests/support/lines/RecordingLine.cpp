/*
 * Implements the recording line: setup gives it default capabilities, one voice address and a user
 * name made from its index. Its status-flag changes and its user's channel events are appended
 * under one mutex and announced on one condition variable, which both waits block on until their
 * time-out. A one-shot action set by RunInNextEvent is taken out under the lock but run after the
 * lock is released.
 */
#include "tests/support/lines/RecordingLine.h"

#include <string>
#include <utility>

#include "framework/CTSPIAddressInfo.h"
#include "tapi/TapiLineConstants.h"

namespace vxtsptest {

// Widens the ASCII name one character at a time; index 3 gives u"user3".
std::u16string LineUserName(DWORD index) {
    const std::string name = "user" + std::to_string(index);
    return std::u16string(name.begin(), name.end());
}

void RecordingLine::InitLine(CTSPIDevice* device, DWORD deviceId, DWORD lineIndex) {
    CTSPILineConnection::InitLine(device, deviceId, lineIndex);
    InitDefaultCaps();
    AddressSettings address;
    address.mediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
    address.bearerModes = LINEBEARERMODE_VOICE;
    CreateAddress(address);
    userName_ = LineUserName(lineIndex);
    // flags_ starts from the status the base class reports after setup, so waiting for that
    // unchanged value returns at once.
    const std::lock_guard lock(mutex_);
    flags_ = GetDevStatusFlags();
}

void RecordingLine::SetDeviceStatusFlags(DWORD flags) {
    // The base class applies the flags first; only then are they recorded and the waiters woken,
    // so a waiter never sees a value the base has not taken.
    CTSPILineConnection::SetDeviceStatusFlags(flags);
    const std::lock_guard lock(mutex_);
    flagChanges_.push_back(flags);
    flags_ = flags;
    changed_.notify_all();
}

bool RecordingLine::OnServerMessage(const vxtsp::LineMessage& message) {
    const korvex::ChannelEvent* taken = vxtsp::ChannelEventOf(&message);
    // Messages that carry no channel event, or carry one for another user, are declined so this
    // line records nothing from them.
    if (taken == nullptr || taken->userName != userName_) return false;
    // The device made the event shared: it is kept past the offer.
    auto event = std::static_pointer_cast<const korvex::ChannelEvent>(taken->shared_from_this());
    std::function<void()> action;
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // The exchange empties the slot, so the action runs for exactly one event even if more
        // arrive before it finishes.
        action = std::exchange(nextEventAction_, nullptr);
    }
    changed_.notify_all();
    // Run outside the lock: an action that calls Events, FlagChanges or RunInNextEvent would
    // otherwise block on the mutex this thread already holds.
    if (action) action();
    return true;
}

void RecordingLine::RunInNextEvent(std::function<void()> action) {
    const std::lock_guard lock(mutex_);
    nextEventAction_ = std::move(action);
}

std::vector<DWORD> RecordingLine::FlagChanges() {
    const std::lock_guard lock(mutex_);
    return flagChanges_;
}

std::vector<std::shared_ptr<const korvex::ChannelEvent>> RecordingLine::Events() {
    const std::lock_guard lock(mutex_);
    return events_;
}

bool RecordingLine::WaitForFlags(DWORD flags, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any wait, so flags already equal give true at once; false
    // means the time-out passed with other flags.
    return changed_.wait_for(lock, timeout, [&] { return flags_ == flags; });
}

bool RecordingLine::WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // At least `count`, so events arriving together cannot carry the size past the exact number
    // and make the wait miss.
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

}  // namespace vxtsptest
