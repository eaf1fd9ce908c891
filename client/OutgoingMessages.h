#pragma once

// Messages the workstation sends. ToClientMessage makes the envelope's member this message's
// (replacing any other member) and copies the object's fields into it, byte for byte; fields
// not listed stay unset. The texts are narrow (UTF-8) as the caller prepared them.

#include <string>
#include <string_view>

#include "client/Message.h"

namespace korvex {

// A make-call request: member `dial` (152).
class Dial : public Message, public SharedFromThisTrait<Dial> {
public:
    Dial(std::string target, std::string prefix, std::string userName);
    // Sets target, prefix and userName.
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;

    std::string userName;
    std::string target;
    std::string prefix;
};

// A drop request: member `hangup` (153), carrying only the phone-call id.
class Hangup : public Message, public SharedFromThisTrait<Hangup> {
public:
    // `phonecallId`: the call's id in decimal digits.
    explicit Hangup(std::u16string_view phonecallId);
    // Sets channel (empty) and phonecall.
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;

    std::string channel;  // always empty
    std::string phonecall;
};

// A hold or unhold request: member `hold` (123). An ordinary object, not made shared.
class Hold : public Message {
public:
    Hold(std::string device, std::string userName);
    // Sets device, userName and channel (empty).
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;

    std::string device;
    std::string userName;
};

// An answer request: member `offhook` (124).
class Offhook : public Message, public SharedFromThisTrait<Offhook> {
public:
    explicit Offhook(std::string userName);
    // Sets userName and channel (empty).
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;

    std::string userName;
};

// A pickup request: member `pickup` (154).
class Pickup : public Message, public SharedFromThisTrait<Pickup> {
public:
    Pickup(std::string target, std::string userName);
    // Sets target and userName.
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;

    std::string target;
    std::string userName;
};

// The configuration login's request for the user list: member `findUsers` (142), no fields.
class FindUsers : public Message {
public:
    FindUsers();
    // Makes the member an empty FindUsers; an envelope that already holds it is left unchanged.
    virtual void ToClientMessage(kx::proto::message::ClientMessage& envelope) const;
};

}  // namespace korvex
