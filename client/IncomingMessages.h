#pragma once

// Messages the server sends, as the MessageFactory makes them. Each copies only the fields the
// system uses; received texts are converted from UTF-8 with Utf8ToWide (which ends a text at its
// first NUL byte and replaces ill-formed sequences), so filling never fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/Message.h"

namespace korvex {

// A channel event: one state change of a call at the server (member `channelEvent`, 92, and each
// element of a channel list).
class ChannelEvent : public Message, public SharedFromThisTrait<ChannelEvent> {
public:
    ChannelEvent();
    // A new object filled from `event` (Create, then FromProto).
    static std::shared_ptr<ChannelEvent> From(const kx::proto::legacy::ChannelEvent& event);
    // Copies the fields below; `phonecallId` keeps the low 32 bits of the 64-bit id.
    virtual void FromProto(const kx::proto::legacy::ChannelEvent& event);

    std::u16string eventType;
    std::u16string eventId;
    std::u16string userName;
    std::u16string device;
    bool outbound = false;
    bool internal = false;
    std::u16string sourceName;
    std::u16string sourceNumber;
    std::u16string targetName;
    std::u16string targetNumber;
    std::int32_t phonecallId = 0;
};

// The server's answer to a request it could not carry out (member `failure`, 11).
class Failure : public Message, public SharedFromThisTrait<Failure> {
public:
    Failure();
    // Copies the failure's message text (UTF-8, unchanged) when the member is `failure`.
    void FromServerMessage(const kx::proto::message::ServerMessage& envelope) override;

    std::string message;
};

// The login user's own information (the `user_info` of member `createSessionResponse`, 151).
class UserInfo : public Message, public SharedFromThisTrait<UserInfo> {
public:
    UserInfo();
    // With an identity: the placeholders and the extension. Then `isSupervisor` becomes true
    // when any role type of any role is named exactly "xmpp.supervisor"; it is never reset.
    virtual void FromProto(const kx::proto::legacy::UserInfo& info);

    // The server sends neither; they receive the placeholder "TODO: MISSING".
    std::u16string userName;
    std::u16string displayName;
    std::u16string extension;
    bool isSupervisor = false;
};

// One user of the telephone system as the user list gives it.
struct UserEntry {
    std::u16string userName;
    std::u16string displayName;
    std::u16string extension;

    friend bool operator==(const UserEntry&, const UserEntry&) = default;
};

// The answer to `findUsers` (member `userEntryList`, 123).
class UserEntryList : public Message, public SharedFromThisTrait<UserEntryList> {
public:
    UserEntryList();
    // Appends one entry per element, in the server's order.
    virtual void FromProto(const kx::proto::legacy::UserEntryList& list);

    std::vector<UserEntry> entries;
};

// Registered with the factory; no envelope member produces it.
class Success : public Message, public SharedFromThisTrait<Success> {
public:
    Success();

    std::u16string text;  // never filled
};

}  // namespace korvex
