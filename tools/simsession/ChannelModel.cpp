/*
 * Keeps the simulated calls as a list of legs under one mutex. Every public method takes the lock
 * and then works through the LockHeld helpers, which assume it is held and must not take it again.
 * Dial, Ring and Pickup add legs through AddLegLockHeld, and Offhook, Answer and Pickup move
 * ringing legs to busy through ConnectLockHeld. Hold and HoldChannel go through
 * ToggleHoldLockHeld, and Hangup and HangupChannel remove whole calls through EndCallLockHeld.
 * Each change returns the events EventOf builds from the leg's fields, or an outcome holding only
 * a failure text.
 */
#include "tools/simsession/ChannelModel.h"

#include <algorithm>
#include <cstdio>

namespace vxsim {
namespace {

// These strings are both the stored leg states and the event types sent. "unhold" is only ever
// sent and never stored, because the leg goes back to "busy".
constexpr const char* kRinging = "ringing";
constexpr const char* kBusy = "busy";
constexpr const char* kHold = "hold";
constexpr const char* kUnhold = "unhold";
constexpr const char* kHangup = "hangup";

ModelOutcome Failure(std::string text) {
    ModelOutcome outcome;
    outcome.failure = std::move(text);
    return outcome;
}

}  // namespace

ChannelModel::ChannelModel(std::vector<ModelUser> users) : users_(std::move(users)) {}

// User names are matched before extensions, so a user name wins over another user's equal
// extension, and an empty extension never matches. Dial and Pickup then require the found user's
// name to equal the text, which turns away a requester given by extension.
const ModelUser* ChannelModel::FindUserLockHeld(const std::string& nameOrExtension) const {
    for (const ModelUser& user : users_) {
        if (user.userName == nameOrExtension) return &user;
    }
    for (const ModelUser& user : users_) {
        if (!user.extension.empty() && user.extension == nameOrExtension) return &user;
    }
    return nullptr;
}

// Channel name and event id come from one counter. With nextChannel_ at 1 and user alice, the leg
// gets "SIP/alice-00000001" and "ev-1", and the counter moves to 2. The returned reference points
// into legs_ and becomes invalid at the next push_back, so callers finish one leg before adding
// another.
ChannelModel::Leg& ChannelModel::AddLegLockHeld(const ModelUser& user, std::uint64_t phonecallId) {
    char channel[64];
    std::snprintf(channel, sizeof channel, "SIP/%s-%08llx", user.userName.c_str(),
                  static_cast<unsigned long long>(nextChannel_));
    Leg leg;
    leg.channel = channel;
    leg.userName = user.userName;
    leg.eventId = "ev-" + std::to_string(nextChannel_);
    leg.phonecallId = phonecallId;
    ++nextChannel_;
    legs_.push_back(std::move(leg));
    return legs_.back();
}

// An exact channel name is tried first across all legs. Otherwise the newest leg of a user with
// that name is taken, found by walking legs_ backwards.
ChannelModel::Leg* ChannelModel::FindLegLockHeld(const std::string& channelOrUser) {
    for (Leg& leg : legs_) {
        if (leg.channel == channelOrUser) return &leg;
    }
    for (auto it = legs_.rbegin(); it != legs_.rend(); ++it) {
        if (it->userName == channelOrUser) return &*it;
    }
    return nullptr;
}

// The leg's own state is not consulted; the caller chooses the type. This is how "unhold" is sent
// while the state becomes "busy".
kx::proto::legacy::ChannelEvent ChannelModel::EventOf(const Leg& leg,
                                                      const std::string& eventType) {
    kx::proto::legacy::ChannelEvent event;
    event.set_eventtype(eventType);
    event.set_eventid(leg.eventId);
    event.set_phonecallid(leg.phonecallId);
    event.set_outbound(leg.outbound);
    event.set_internal(leg.internal);
    event.set_username(leg.userName);
    event.set_sourcename(leg.sourceName);
    event.set_sourcenumber(leg.sourceNumber);
    event.set_device(leg.channel);
    event.set_targetname(leg.targetName);
    event.set_targetnumber(leg.targetNumber);
    return event;
}

ModelOutcome ChannelModel::Dial(const std::string& userName, const std::string& target) {
    std::lock_guard lock(mutex_);
    const ModelUser* caller = FindUserLockHeld(userName);
    // Comparing names refuses a caller given by extension, since the lookup also matches
    // extensions.
    if (caller == nullptr || caller->userName != userName) return Failure("unknown user");
    if (target.empty()) return Failure("no target");
    const ModelUser* callee = FindUserLockHeld(target);
    // A null callee means an outside number and is allowed; only a call from a user to that same
    // user is refused.
    if (callee == caller) return Failure("a user cannot call itself");
    // Both legs share this id. The first call of a new model gets 1001.
    const std::uint64_t phonecallId = nextPhonecallId_++;
    ModelOutcome outcome;
    Leg& out = AddLegLockHeld(*caller, phonecallId);
    out.outbound = true;
    // The call is internal only when the target resolves to a user, by name or by extension.
    out.internal = callee != nullptr;
    out.sourceName = caller->displayName;
    out.sourceNumber = caller->extension;
    out.targetName = callee != nullptr ? callee->displayName : "";
    // The text is kept as dialled, so it can be a user name rather than an extension.
    out.targetNumber = target;
    out.state = kRinging;
    outcome.events.push_back(EventOf(out, kRinging));
    // An outside number has no leg of its own, so the outcome holds the single ringing event.
    if (callee == nullptr) return outcome;
    // out is not touched after this point, because adding a leg can move legs_ and leave that
    // reference dangling.
    Leg& in = AddLegLockHeld(*callee, phonecallId);
    in.internal = true;
    in.sourceName = caller->displayName;
    in.sourceNumber = caller->extension;
    in.targetName = callee->displayName;
    in.targetNumber = callee->extension;
    in.state = kRinging;
    outcome.events.push_back(EventOf(in, kRinging));
    return outcome;
}

ModelOutcome ChannelModel::Offhook(const std::string& userName) {
    std::lock_guard lock(mutex_);
    for (const Leg& leg : legs_) {
        // Only the oldest ringing inbound leg of the user is answered. The user's own ringing
        // outbound dials are skipped.
        if (leg.userName == userName && !leg.outbound && leg.state == kRinging) {
            // Connects every ringing leg of that call, including the caller's outbound leg.
            return ConnectLockHeld(leg.phonecallId);
        }
    }
    return Failure("nothing rings for " + userName);
}

ModelOutcome ChannelModel::Hold(const std::string& userName, const std::string& device) {
    std::lock_guard lock(mutex_);
    for (Leg& leg : legs_) {
        // Channel and user must both match, so a user cannot hold another user's channel.
        if (leg.channel == device && leg.userName == userName) return ToggleHoldLockHeld(leg);
    }
    return Failure("no channel " + device + " of " + userName);
}

ModelOutcome ChannelModel::Hangup(const std::string& phonecall) {
    std::lock_guard lock(mutex_);
    for (const Leg& leg : legs_) {
        // Ids are compared as decimal text: "1001" finds call 1001, but "01001" or " 1001" do not.
        if (std::to_string(leg.phonecallId) == phonecall) return EndCallLockHeld(leg.phonecallId);
    }
    return Failure("no phone call " + phonecall);
}

ModelOutcome ChannelModel::Pickup(const std::string& userName, const std::string& target) {
    std::lock_guard lock(mutex_);
    const ModelUser* picker = FindUserLockHeld(userName);
    const ModelUser* ringing = FindUserLockHeld(target);
    if (picker == nullptr || picker->userName != userName) return Failure("unknown user");
    // A user cannot pick up their own ringing call.
    if (ringing == nullptr || ringing == picker) return Failure("no user at " + target);
    const auto rings = std::find_if(legs_.begin(), legs_.end(), [&](const Leg& leg) {
        return leg.userName == ringing->userName && !leg.outbound && leg.state == kRinging;
    });
    if (rings == legs_.end()) return Failure("nothing rings at " + target);
    ModelOutcome outcome;
    // The leg is copied before the erase, which invalidates rings and shifts later legs. The copy
    // supplies the hangup event and the call's parties.
    Leg taken = *rings;
    legs_.erase(rings);
    outcome.events.push_back(EventOf(taken, kHangup));
    // The new leg joins the same phone call but gets a fresh channel name and event id.
    Leg& in = AddLegLockHeld(*picker, taken.phonecallId);
    in.internal = taken.internal;
    in.sourceName = taken.sourceName;
    in.sourceNumber = taken.sourceNumber;
    in.targetName = picker->displayName;
    in.targetNumber = picker->extension;
    in.state = kRinging;
    // This cannot fail, because the leg just added rings. Example: alice dials bob's extension
    // 201, and carol picks up at 201. The events are hangup for bob, then busy for alice's older
    // outbound leg, then busy for carol.
    ModelOutcome connected = ConnectLockHeld(taken.phonecallId);
    outcome.events.insert(outcome.events.end(), connected.events.begin(), connected.events.end());
    return outcome;
}

ModelOutcome ChannelModel::Ring(const std::string& userName, const std::string& fromNumber,
                                const std::string& fromName) {
    std::lock_guard lock(mutex_);
    // Unlike Dial, the found user is not checked against the text, so userName may also be an
    // extension here.
    const ModelUser* callee = FindUserLockHeld(userName);
    if (callee == nullptr) return Failure("unknown user " + userName);
    if (fromNumber.empty()) return Failure("no number to ring from");
    ModelOutcome outcome;
    Leg& in = AddLegLockHeld(*callee, nextPhonecallId_++);
    // Marked internal when the calling number resolves to a user, but no outbound leg is made for
    // that user.
    in.internal = FindUserLockHeld(fromNumber) != nullptr;
    in.sourceName = fromName;
    in.sourceNumber = fromNumber;
    in.targetName = callee->displayName;
    in.targetNumber = callee->extension;
    in.state = kRinging;
    outcome.events.push_back(EventOf(in, kRinging));
    return outcome;
}

ModelOutcome ChannelModel::Answer(const std::string& channel) {
    std::lock_guard lock(mutex_);
    const Leg* leg = FindLegLockHeld(channel);
    if (leg == nullptr) return Failure("no channel " + channel);
    // Fails with "the call is not ringing" when the call is already in conversation.
    return ConnectLockHeld(leg->phonecallId);
}

ModelOutcome ChannelModel::HoldChannel(const std::string& channel) {
    std::lock_guard lock(mutex_);
    Leg* leg = FindLegLockHeld(channel);
    if (leg == nullptr) return Failure("no channel " + channel);
    return ToggleHoldLockHeld(*leg);
}

ModelOutcome ChannelModel::HangupChannel(const std::string& channel) {
    std::lock_guard lock(mutex_);
    const Leg* leg = FindLegLockHeld(channel);
    if (leg == nullptr) return Failure("no channel " + channel);
    return EndCallLockHeld(leg->phonecallId);
}

// Only the ringing legs of the call change, so a busy or held leg keeps its state. With no ringing
// leg at all, the result is a failure.
ModelOutcome ChannelModel::ConnectLockHeld(std::uint64_t phonecallId) {
    ModelOutcome outcome;
    for (Leg& leg : legs_) {
        if (leg.phonecallId != phonecallId || leg.state != kRinging) continue;
        leg.state = kBusy;
        outcome.events.push_back(EventOf(leg, kBusy));
    }
    if (outcome.events.empty()) return Failure("the call is not ringing");
    return outcome;
}

// Busy goes to hold with a "hold" event, and hold goes back to busy with an "unhold" event. A
// ringing leg cannot be held.
ModelOutcome ChannelModel::ToggleHoldLockHeld(Leg& leg) {
    ModelOutcome outcome;
    if (leg.state == kBusy) {
        leg.state = kHold;
        outcome.events.push_back(EventOf(leg, kHold));
    } else if (leg.state == kHold) {
        leg.state = kBusy;
        outcome.events.push_back(EventOf(leg, kUnhold));
    } else {
        return Failure("channel " + leg.channel + " is not in a conversation");
    }
    return outcome;
}

// Events are built before the erase, because EventOf reads the legs. An id with no legs yields no
// events and no failure.
ModelOutcome ChannelModel::EndCallLockHeld(std::uint64_t phonecallId) {
    ModelOutcome outcome;
    for (const Leg& leg : legs_) {
        if (leg.phonecallId == phonecallId) outcome.events.push_back(EventOf(leg, kHangup));
    }
    std::erase_if(legs_, [&](const Leg& leg) { return leg.phonecallId == phonecallId; });
    return outcome;
}

std::vector<kx::proto::legacy::ChannelEvent> ChannelModel::ChannelList() const {
    std::lock_guard lock(mutex_);
    std::vector<kx::proto::legacy::ChannelEvent> list;
    for (const Leg& leg : legs_) {
        // "unhold" leaves a leg "busy"; the list states where each channel stands.
        list.push_back(EventOf(leg, leg.state));
    }
    return list;
}

// otherParty is the dialled number for an outbound leg and the calling number for an inbound one.
std::vector<ChannelSummary> ChannelModel::Channels() const {
    std::lock_guard lock(mutex_);
    std::vector<ChannelSummary> channels;
    for (const Leg& leg : legs_) {
        channels.push_back({leg.channel, leg.userName, leg.state, leg.outbound, leg.phonecallId,
                            leg.outbound ? leg.targetNumber : leg.sourceNumber});
    }
    return channels;
}

}  // namespace vxsim
