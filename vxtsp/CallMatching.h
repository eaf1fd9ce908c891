// Which call a channel event belongs to.
#pragma once

#include <string_view>

namespace vxtsp {

// What the search compares of an event and of a live call.
struct EventKeys {
    std::u16string_view userName;
    std::u16string_view eventId;
    bool outbound = false;
    std::u16string_view sourceNumber;
    std::u16string_view targetNumber;
};
struct CallKeys {
    std::u16string_view userName;
    std::u16string_view eventId;
    bool outbound = false;
};

// The same user, and one of: an outbound event with the call's event id; an inbound event on
// an inbound call; an event whose source number is its own target number (a call to oneself).
// So an inbound event matches the first live inbound call of its user, an outbound one its
// call by event id.
bool EventMatchesCall(const EventKeys& event, const CallKeys& call);

// A channel as an event names it, or as a call knows its own: the channel's name and the
// phone-call id as text, each empty when unknown.
struct ChannelKeys {
    std::u16string_view device;
    std::u16string_view phonecallId;
};

// Whether the event is on the call's channel or phone call. A call that knows neither yet (no
// event has reached it) takes the first event offered.
bool IsOnChannel(const ChannelKeys& event, const ChannelKeys& call);

}  // namespace vxtsp
