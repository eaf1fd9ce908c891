/*
 * Turns a received ServerMessage envelope into a message object by switching on its oneof member,
 * and keeps a name-keyed map of creators that each library fills through its Register function.
 * ChannelEvent, UserEntryList and UserInfo are built straight from their member. Only a failure
 * goes through the map, so it needs the registration to have run first.
 */
#include "client/MessageFactory.h"

#include "client/IncomingMessages.h"

namespace korvex {

using kx::proto::message::ServerMessage;

MessageFactory& MessageFactory::Instance() {
    // A function-local static: it is built once, on the first call, and C++ makes that first
    // construction safe against concurrent callers.
    static MessageFactory factory;
    return factory;
}

void MessageFactory::Register(std::string_view package, std::string_view name,
                              MessageCreator creator) {
    // The key joins package and name with a dot: package "base" and name "Failure" give
    // "base.Failure"; operator[] overwrites an existing entry.
    std::string key(package);
    key += '.';
    key += name;
    creators_[std::move(key)] = std::move(creator);
}

std::shared_ptr<Message> MessageFactory::Create(const ServerMessage& envelope) const {
    // Only four of the oneof's members yield an object; the rest, and no member, yield none.
    const ServerMessage::MsgCase member = envelope.msg_case();
    if (member == ServerMessage::kChannelEvent) return ChannelEvent::From(envelope.channelevent());
    if (member == ServerMessage::kUserEntryList) {
        auto list = UserEntryList::Create();
        list->FromProto(envelope.userentrylist());
        return list;
    }
    if (member == ServerMessage::kCreateSessionResponse) {
        // A session response without user_info gives no object rather than an empty UserInfo.
        if (!envelope.createsessionresponse().has_user_info()) return nullptr;
        auto info = UserInfo::Create();
        info->FromProto(envelope.createsessionresponse().user_info());
        return info;
    }
    if (member == ServerMessage::kFailure) {
        // The std::less<> comparator lets find take a string_view without building a std::string;
        // a factory filled only by RegisterUserInterfaceMessageClasses has no such key.
        const auto it = creators_.find(std::string_view("base.Failure"));
        if (it == creators_.end()) return nullptr;
        std::shared_ptr<Message> failure = it->second();
        // The creator may return an empty pointer. The object reads the whole envelope, not just
        // its failure member.
        if (failure) failure->FromServerMessage(envelope);
        return failure;
    }
    return nullptr;
}

void RegisterProviderMessageClasses(MessageFactory& factory) {
    factory.Register<ChannelEvent>();
    factory.Register<Failure>();
    factory.Register<UserEntryList>();
    factory.Register<UserInfo>();
    factory.Register<Success>();
}

void RegisterUserInterfaceMessageClasses(MessageFactory& factory) {
    factory.Register<ChannelEvent>();
    factory.Register<UserInfo>();
    factory.Register<UserEntryList>();
}

}  // namespace korvex
