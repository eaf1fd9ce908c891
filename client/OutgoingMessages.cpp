/*
 * Builds the requests the workstation sends. Each constructor gives the Message base its package
 * and name and keeps the request's fields. ToClientMessage writes those fields into the envelope's
 * own member through that member's mutable_ accessor.
 */
#include "client/OutgoingMessages.h"

#include "client/TextConversion.h"

namespace korvex {

// Members are set in declaration order (userName, target, prefix), not in parameter order. Each is
// moved from its own parameter, so the order has no effect.
Dial::Dial(std::string target, std::string prefix, std::string userName)
    : Message("base", "Dial"),
      userName(std::move(userName)),
      target(std::move(target)),
      prefix(std::move(prefix)) {}

void Dial::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    kx::proto::legacy::Dial* dial = envelope.mutable_dial();
    dial->set_target(target);
    dial->set_prefix(prefix);
    dial->set_username(userName);
}

// The UTF-16 id is converted to UTF-8 once, here; channel keeps its default empty value.
Hangup::Hangup(std::u16string_view phonecallId)
    : Message("base", "Hangup"), phonecall(WideToUtf8(phonecallId)) {}

void Hangup::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    kx::proto::legacy::Hangup* hangup = envelope.mutable_hangup();
    hangup->set_channel(channel);
    hangup->set_phonecall(phonecall);
}

Hold::Hold(std::string device, std::string userName)
    : Message("phone", "Hold"), device(std::move(device)), userName(std::move(userName)) {}

void Hold::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    kx::proto::legacy::Hold* hold = envelope.mutable_hold();
    hold->set_device(device);
    hold->set_username(userName);
    // The channel is always set to an empty text, never to anything the caller gave.
    hold->set_channel(std::string());
}

Offhook::Offhook(std::string userName)
    : Message("phone", "Offhook"), userName(std::move(userName)) {}

void Offhook::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    kx::proto::legacy::Offhook* offhook = envelope.mutable_offhook();
    offhook->set_username(userName);
    offhook->set_channel(std::string());
}

Pickup::Pickup(std::string target, std::string userName)
    : Message("base", "Pickup"), target(std::move(target)), userName(std::move(userName)) {}

void Pickup::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    kx::proto::legacy::Pickup* pickup = envelope.mutable_pickup();
    pickup->set_target(target);
    pickup->set_username(userName);
}

FindUsers::FindUsers() : Message("xmppuser", "FindUsers") {}

// Calling mutable_findusers alone selects the member; its result is discarded because FindUsers
// has no fields to set.
void FindUsers::ToClientMessage(kx::proto::message::ClientMessage& envelope) const {
    (void)envelope.mutable_findusers();
}

}  // namespace korvex
