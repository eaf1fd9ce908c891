/*
 * These tests cover the mapping from channel events to TAPI call states. ChannelEventKindOf turns
 * an event word into a ChannelEventKind. MapChannelEvent takes that kind, the call's direction,
 * its current state, the event's device and the call's LiveChannels. It returns the state changes
 * to report and an alive flag, and it updates the channel set in place. The InboundCall helper
 * carries the last reported state into the next event, as a line would. Both LiveChannels and
 * EndedChannels hold a bounded number of channel names.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/WideText.h"
#include "tapi/TapiLineConstants.h"
#include "vxtsp/CallStateMapping.h"

namespace {

using vxtsp::CallStateChange;
using vxtsp::ChannelEventKind;
using vxtsp::LiveChannels;

constexpr DWORD kVoice = LINEMEDIAMODE_INTERACTIVEVOICE;
// The tables expect only a new inbound call's offering and a new outbound ringing call's first
// dial tone to carry a mode and the voice media mode. Every other expected change sets only its
// state.
const CallStateChange kOffering{LINECALLSTATE_OFFERING, LINEOFFERINGMODE_INACTIVE, kVoice};
const CallStateChange kAccepted{LINECALLSTATE_ACCEPTED};
const CallStateChange kFirstDialtone{LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_NORMAL, kVoice};
const CallStateChange kDialtone{LINECALLSTATE_DIALTONE};
const CallStateChange kDialing{LINECALLSTATE_DIALING};
const CallStateChange kProceeding{LINECALLSTATE_PROCEEDING};
const CallStateChange kRingback{LINECALLSTATE_RINGBACK};
const CallStateChange kConnected{LINECALLSTATE_CONNECTED};
const CallStateChange kOnHold{LINECALLSTATE_ONHOLD};
const CallStateChange kDisconnected{LINECALLSTATE_DISCONNECTED};
const CallStateChange kIdle{LINECALLSTATE_IDLE};

// Only the exact lowercase words map to a kind. A capital letter, a trailing space, the empty word
// or any other word all give kUnknown.
TEST(CallStateMappingTest, EventWordsAreExact) {
    struct Case {
        std::u16string_view word;
        ChannelEventKind kind;
    };
    const Case cases[] = {
        {u"ringing", ChannelEventKind::kRinging},  {u"busy", ChannelEventKind::kBusy},
        {u"hold", ChannelEventKind::kHold},        {u"unhold", ChannelEventKind::kUnhold},
        {u"hangup", ChannelEventKind::kHangup},    {u"Ringing", ChannelEventKind::kUnknown},
        {u"ringing ", ChannelEventKind::kUnknown}, {u"", ChannelEventKind::kUnknown},
        {u"answer", ChannelEventKind::kUnknown},
    };
    for (const Case& c : cases) {
        // The word is converted to UTF-8 so that a failing row names it in the test output.
        SCOPED_TRACE(platform::Utf16ToUtf8(c.word));
        EXPECT_EQ(vxtsp::ChannelEventKindOf(c.word), c.kind);
    }
}

// One event on a call with the channels "A" and, where named, others live before it.
TEST(CallStateMappingTest, EachEventSetsItsStatesAndChannels) {
    struct Case {
        const char* name;
        ChannelEventKind kind;
        bool outbound;
        // A value of 0 stands for a new call that has reported no state yet.
        DWORD currentState;
        std::u16string device;
        LiveChannels channelsBefore;
        std::vector<CallStateChange> states;
        LiveChannels channelsAfter;
        // The expected alive flag: in the table it is true for ringing, busy, hold and unhold, and
        // false for hangup and unknown words, even when channels remain.
        bool alive;
    };
    // Ringing on a call that already has a state only adds its channel. Busy on a new call runs
    // the whole chain up to CONNECTED and leaves the set empty. Busy on a connected call changes
    // nothing. A hangup reports DISCONNECTED and IDLE only when no other channel stays live:
    // unknown channels with others live change nothing.
    const std::vector<Case> cases = {
        {"inbound ringing on a new call",
         ChannelEventKind::kRinging,
         false,
         0,
         u"A",
         {},
         {kOffering, kAccepted},
         {u"A"},
         true},
        {"inbound ringing on an accepted call",
         ChannelEventKind::kRinging,
         false,
         LINECALLSTATE_ACCEPTED,
         u"B",
         {u"A"},
         {},
         {u"A", u"B"},
         true},
        {"inbound busy on an accepted call",
         ChannelEventKind::kBusy,
         false,
         LINECALLSTATE_ACCEPTED,
         u"A",
         {u"A"},
         {kConnected},
         {u"A"},
         true},
        {"inbound busy on a new call",
         ChannelEventKind::kBusy,
         false,
         0,
         u"A",
         {},
         {kOffering, kAccepted, kConnected},
         {},
         true},
        {"outbound ringing on a new call",
         ChannelEventKind::kRinging,
         true,
         0,
         u"A",
         {},
         {kFirstDialtone, kDialtone, kDialing, kProceeding, kRingback},
         {u"A"},
         true},
        {"outbound ringing in ringback",
         ChannelEventKind::kRinging,
         true,
         LINECALLSTATE_RINGBACK,
         u"B",
         {u"A"},
         {},
         {u"A", u"B"},
         true},
        {"outbound busy in ringback",
         ChannelEventKind::kBusy,
         true,
         LINECALLSTATE_RINGBACK,
         u"A",
         {u"A"},
         {kConnected},
         {u"A"},
         true},
        {"outbound busy on a new call",
         ChannelEventKind::kBusy,
         true,
         0,
         u"A",
         {},
         {kDialtone, kDialing, kProceeding, kRingback, kConnected},
         {},
         true},
        // The channel list of a new session repeats the conversation of a call that is already
        // connected: nothing changes.
        {"inbound busy on a connected call",
         ChannelEventKind::kBusy,
         false,
         LINECALLSTATE_CONNECTED,
         u"A",
         {u"A"},
         {},
         {u"A"},
         true},
        {"outbound busy on a connected call",
         ChannelEventKind::kBusy,
         true,
         LINECALLSTATE_CONNECTED,
         u"A",
         {u"A"},
         {},
         {u"A"},
         true},
        {"outbound busy while accepted runs the dialing chain",
         ChannelEventKind::kBusy,
         true,
         LINECALLSTATE_ACCEPTED,
         u"A",
         {},
         {kDialtone, kDialing, kProceeding, kRingback, kConnected},
         {},
         true},
        {"hold",
         ChannelEventKind::kHold,
         false,
         LINECALLSTATE_CONNECTED,
         u"A",
         {u"A"},
         {kOnHold},
         {u"A"},
         true},
        {"unhold",
         ChannelEventKind::kUnhold,
         true,
         LINECALLSTATE_ONHOLD,
         u"A",
         {u"A"},
         {kConnected},
         {u"A"},
         true},
        {"hangup of one of two channels",
         ChannelEventKind::kHangup,
         false,
         LINECALLSTATE_ACCEPTED,
         u"A",
         {u"A", u"B"},
         {},
         {u"B"},
         false},
        {"hangup of the last channel",
         ChannelEventKind::kHangup,
         false,
         LINECALLSTATE_ACCEPTED,
         u"B",
         {u"B"},
         {kDisconnected, kIdle},
         {},
         false},
        {"hangup of an unknown channel with others live",
         ChannelEventKind::kHangup,
         true,
         LINECALLSTATE_CONNECTED,
         u"X",
         {u"A"},
         {},
         {u"A"},
         false},
        {"hangup with no channel ever rung",
         ChannelEventKind::kHangup,
         false,
         LINECALLSTATE_CONNECTED,
         u"A",
         {},
         {kDisconnected, kIdle},
         {},
         false},
        {"unknown word",
         ChannelEventKind::kUnknown,
         false,
         LINECALLSTATE_CONNECTED,
         u"A",
         {u"A"},
         {},
         {u"A"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The set is copied because MapChannelEvent changes the channels it is given.
        LiveChannels channels = c.channelsBefore;
        const auto mapping =
            vxtsp::MapChannelEvent(c.kind, c.outbound, c.currentState, c.device, channels);
        EXPECT_EQ(mapping.states, c.states);
        EXPECT_EQ(channels, c.channelsAfter);
        EXPECT_EQ(mapping.alive, c.alive);
    }
}

// One inbound call's channels and state, fed channel events as the line feeds them.
struct InboundCall {
    LiveChannels channels;
    // This starts at 0 so that the first event is mapped as one on a new call.
    DWORD state = 0;
    auto operator()(ChannelEventKind kind, std::u16string_view device) {
        auto mapping = vxtsp::MapChannelEvent(kind, /*outbound=*/false, state, device, channels);
        // When an event reports nothing, the state stays as it was. Otherwise the last reported
        // change becomes the state seen by the next event.
        if (!mapping.states.empty()) state = mapping.states.back().state;
        return mapping;
    }
};

// A call ringing on two channels lives through the first hangup and ends with the second.
TEST(CallStateMappingTest, InboundCallOnTwoChannelsEndsWithItsLastChannel) {
    // The flow here: SIP/1 ringing gives OFFERING and ACCEPTED. SIP/2 ringing only joins the set.
    // SIP/1 hanging up leaves SIP/2, so the state stays ACCEPTED. SIP/2 hanging up empties the set
    // and gives DISCONNECTED and IDLE.
    InboundCall apply;
    // This reference tracks the helper's state as each event updates it.
    const DWORD& state = apply.state;
    EXPECT_EQ(apply(ChannelEventKind::kRinging, u"SIP/1").states,
              (std::vector<CallStateChange>{kOffering, kAccepted}));
    EXPECT_TRUE(apply(ChannelEventKind::kRinging, u"SIP/2").states.empty());
    EXPECT_TRUE(apply(ChannelEventKind::kHangup, u"SIP/1").states.empty());
    EXPECT_EQ(state, LINECALLSTATE_ACCEPTED);
    EXPECT_EQ(apply(ChannelEventKind::kHangup, u"SIP/2").states,
              (std::vector<CallStateChange>{kDisconnected, kIdle}));
    EXPECT_EQ(state, LINECALLSTATE_IDLE);
}

// A server that rings one user on ever new channels: each channel is kept once, the call keeps
// at most its bound, and it ends when the channels it keeps have hung up.
TEST(CallStateMappingTest, ChannelsAreKeptOnceAndBounded) {
    // The number of names far exceeds the bound, so most of them must be turned away.
    constexpr std::size_t kFlood = 20000;
    InboundCall apply;
    const DWORD& state = apply.state;
    auto name = [](std::size_t index) {
        return u"SIP/alice-" + platform::Utf8ToUtf16(std::to_string(index));
    };
    for (std::size_t index = 0; index < kFlood; ++index) {
        EXPECT_TRUE(apply(ChannelEventKind::kRinging, name(index)).alive);
        // Ringing again on name(0) after every new name must not take a second slot.
        EXPECT_TRUE(apply(ChannelEventKind::kRinging, name(0)).alive);  // again: kept once
    }
    // Names past the bound are not kept, so the set stays at its maximum size and the call stays
    // ACCEPTED.
    EXPECT_EQ(apply.channels.Size(), LiveChannels::kMaxChannels);
    EXPECT_EQ(state, LINECALLSTATE_ACCEPTED);
    // A channel that was not kept changes nothing when it hangs up.
    EXPECT_TRUE(apply(ChannelEventKind::kHangup, name(kFlood - 1)).states.empty());
    // The kept names are the first kMaxChannels ones. Hanging up all of them but the last leaves a
    // channel live each time, so no state is reported.
    for (std::size_t index = 0; index + 1 < LiveChannels::kMaxChannels; ++index) {
        EXPECT_TRUE(apply(ChannelEventKind::kHangup, name(index)).states.empty());
    }
    // The last kept channel empties the set and ends the call.
    EXPECT_EQ(apply(ChannelEventKind::kHangup, name(LiveChannels::kMaxChannels - 1)).states,
              (std::vector<CallStateChange>{kDisconnected, kIdle}));
}

// The channels that hung up lately, each once, the oldest forgotten first.
TEST(CallStateMappingTest, EndedChannelsKeepTheLatest) {
    vxtsp::EndedChannels ended;
    auto name = [](std::size_t index) {
        return u"SIP/bob-" + platform::Utf8ToUtf16(std::to_string(index));
    };
    // Five more names than the bound are added, so names 0 through 4 are forgotten.
    const std::size_t count = vxtsp::EndedChannels::kMaxChannels + 5;
    for (std::size_t index = 0; index < count; ++index) {
        ended.Add(name(index));
        // Adding a name a second time must not take a slot or refresh its age.
        ended.Add(name(index));
    }
    EXPECT_EQ(ended.Size(), vxtsp::EndedChannels::kMaxChannels);
    // Name 4 is the newest forgotten name and name 5 the oldest kept one, which pins the eviction
    // order at the boundary.
    EXPECT_FALSE(ended.Contains(name(4)));
    EXPECT_TRUE(ended.Contains(name(5)));
    EXPECT_TRUE(ended.Contains(name(count - 1)));
}

}  // namespace
