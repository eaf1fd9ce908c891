#pragma once

// Turns a received ServerMessage into a message object: a channel event, a user list, the
// user's own information, or (through the creator registered under "base.Failure") a failure.
// Every other member, and an envelope without one, yields an empty pointer.
//
// Each library registers its classes at static construction (RegisterProviderMessageClasses,
// RegisterUserInterfaceMessageClasses); afterwards the map is only read. Register before other
// threads use the factory; Create is then safe from any thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "client/Message.h"

namespace korvex {

// Makes a new, empty object of one class.
using MessageCreator = std::function<std::shared_ptr<Message>()>;

class MessageFactory {
public:
    // The library's factory, made on first use and kept until the library unloads.
    static MessageFactory& Instance();

    MessageFactory() = default;
    MessageFactory(const MessageFactory&) = delete;
    MessageFactory& operator=(const MessageFactory&) = delete;

    // Stores `creator` under "<package>.<name>", replacing an earlier one.
    void Register(std::string_view package, std::string_view name, MessageCreator creator);

    // Registers T under the package and name of an object it makes.
    template <typename T>
    void Register() {
        const std::shared_ptr<T> probe = T::Create();
        Register(probe->package, probe->name, [] { return std::shared_ptr<Message>(T::Create()); });
    }

    // The object for `envelope`, or an empty pointer.
    std::shared_ptr<Message> Create(const kx::proto::message::ServerMessage& envelope) const;

private:
    std::map<std::string, MessageCreator, std::less<>> creators_;
};

// The provider's classes: ChannelEvent, Failure, UserEntryList, UserInfo, Success.
void RegisterProviderMessageClasses(MessageFactory& factory);

// The user-interface library's classes: ChannelEvent, UserInfo, UserEntryList (no Failure, so a
// `failure` member yields no object there).
void RegisterUserInterfaceMessageClasses(MessageFactory& factory);

}  // namespace korvex
