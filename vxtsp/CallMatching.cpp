/*
 * Pure comparisons over string views that decide whether a channel event belongs to a live call.
 */
#include "vxtsp/CallMatching.h"

namespace vxtsp {

bool EventMatchesCall(const EventKeys& event, const CallKeys& call) {
    if (call.userName != event.userName) return false;
    if (event.outbound && event.eventId == call.eventId) return true;
    if (!event.outbound && !call.outbound) return true;
    return event.sourceNumber == event.targetNumber;
}

bool IsOnChannel(const ChannelKeys& event, const ChannelKeys& call) {
    if (call.device.empty() && call.phonecallId.empty()) return true;
    // Each key counts only when the call knows it, so an empty event field never matches an empty
    // call field.
    return (!call.device.empty() && event.device == call.device) ||
           (!call.phonecallId.empty() && event.phonecallId == call.phonecallId);
}

}  // namespace vxtsp
