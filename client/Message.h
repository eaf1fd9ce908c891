#pragma once

// The client's message objects: small objects for the few protocol messages the provider and the
// configuration login work with. An outgoing object is filled with a line's values and writes
// itself into a ClientMessage envelope (ToClientMessage); an incoming one is made from a
// ServerMessage by the MessageFactory and copies the fields the system uses, texts converted from
// UTF-8 to wide text. Every object names its package ("base", "phone", "xmppuser") and its class.
//
// Objects are filled once and then only read; none is shared between threads while it changes.

#include <memory>
#include <string>
#include <utility>

#include "message.pb.h"

namespace korvex {

class Message : public std::enable_shared_from_this<Message> {
public:
    virtual ~Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Fills the object from a received envelope. The base does nothing.
    virtual void FromServerMessage(const kx::proto::message::ServerMessage& envelope);

    const std::string package;
    const std::string name;

protected:
    Message(std::string package, std::string name)
        : package(std::move(package)), name(std::move(name)) {}
};

// Gives T a static Create that makes a new T owned by a std::shared_ptr (so the object can hand
// out further shared pointers to itself).
template <typename T>
class SharedFromThisTrait {
public:
    template <typename... Args>
    static std::shared_ptr<T> Create(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
};

}  // namespace korvex
