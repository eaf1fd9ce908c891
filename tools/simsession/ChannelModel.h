// The simulated telephone server's calls: which channels of which users ring, talk or wait on
// hold, and the channel events the server sends when that changes.
//
// A phone call has one channel (a "leg") per user of the server taking part; the far end of a
// call with an outside number has none. Each leg carries what its events tell the client: the
// channel name, the event id (fixed for the leg's life, so an outbound call is recognised by it),
// the phone-call id (shared by the legs of one call), the direction, whether the call is
// internal, and both parties. The event types are the server's: "ringing" for a channel that
// rings, "busy" for one in conversation, "hold" and "unhold", and "hangup" for one that ended.
//
// Requests of the client (dial, offhook, hold, hangup, pickup) and the operations a person does
// at the server's side (ring a user from a number, answer, hold and hang up a channel) each
// return the events to send, in order, or a failure text when the request cannot be carried out
// (the server answers it with `failure`).
//
// Thread-safe: one mutex guards the calls; it is a leaf (nothing is called out to while held).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "legacy.pb.h"

namespace vxsim {

// A user of the simulated server: the name the client logs in and sends requests with, the
// name shown to others and the extension others dial.
struct ModelUser {
    std::string userName;
    std::string displayName;
    std::string extension;
};

// What one request or operation brought about.
struct ModelOutcome {
    std::vector<kx::proto::legacy::ChannelEvent> events;
    std::string failure;  // not empty: nothing changed and the request is answered with failure

    bool Failed() const { return !failure.empty(); }
};

// One live channel, for listings.
struct ChannelSummary {
    std::string channel;
    std::string userName;
    std::string state;  // "ringing", "busy" or "hold"
    bool outbound = false;
    std::uint64_t phonecallId = 0;
    std::string otherParty;  // the number at the other end
};

class ChannelModel {
public:
    explicit ChannelModel(std::vector<ModelUser> users);

    // Client requests. `userName` is the requesting user.
    // A call from the user to `target`: the user's outbound channel rings; when `target` is
    // another user's extension, that user's inbound channel rings too (an internal call).
    ModelOutcome Dial(const std::string& userName, const std::string& target);
    // The user answers the call ringing at one of the user's inbound channels.
    ModelOutcome Offhook(const std::string& userName);
    // Puts the channel named `device` on hold, or takes it off hold when it is held.
    ModelOutcome Hold(const std::string& userName, const std::string& device);
    // Ends the phone call with that id (decimal text) with all its channels.
    ModelOutcome Hangup(const std::string& phonecall);
    // The user takes over the call ringing at `target` (an extension or a user name).
    ModelOutcome Pickup(const std::string& userName, const std::string& target);

    // Operations at the server's side. `channel` names a channel, or a user for the user's
    // most recent live channel.
    // A call from `fromNumber` (shown as `fromName`) rings at the user's inbound channel.
    ModelOutcome Ring(const std::string& userName, const std::string& fromNumber,
                      const std::string& fromName);
    // The call of the channel is answered: every channel of it goes into conversation.
    ModelOutcome Answer(const std::string& channel);
    ModelOutcome HoldChannel(const std::string& channel);
    ModelOutcome HangupChannel(const std::string& channel);

    // The latest event of every live channel, oldest channel first: the channel list.
    std::vector<kx::proto::legacy::ChannelEvent> ChannelList() const;
    std::vector<ChannelSummary> Channels() const;

private:
    struct Leg {
        std::string channel;
        std::string userName;
        std::string eventId;
        std::uint64_t phonecallId = 0;
        bool outbound = false;
        bool internal = false;
        std::string sourceName;
        std::string sourceNumber;
        std::string targetName;
        std::string targetNumber;
        std::string state;  // the type of its latest event
    };

    const ModelUser* FindUserLockHeld(const std::string& nameOrExtension) const;
    Leg& AddLegLockHeld(const ModelUser& user, std::uint64_t phonecallId);
    Leg* FindLegLockHeld(const std::string& channelOrUser);
    // The event for the leg's current state, under `eventType`.
    static kx::proto::legacy::ChannelEvent EventOf(const Leg& leg, const std::string& eventType);
    // Every leg of the call goes to "busy"; their events.
    ModelOutcome ConnectLockHeld(std::uint64_t phonecallId);
    ModelOutcome ToggleHoldLockHeld(Leg& leg);
    ModelOutcome EndCallLockHeld(std::uint64_t phonecallId);

    const std::vector<ModelUser> users_;
    mutable std::mutex mutex_;
    std::vector<Leg> legs_;                // guarded by mutex_, oldest first
    std::uint64_t nextPhonecallId_ = 1001;  // guarded by mutex_
    std::uint64_t nextChannel_ = 1;        // guarded by mutex_
};

}  // namespace vxsim
