/*
 * Fills the incoming message objects from their protobuf counterparts, converting each received
 * UTF-8 text to wide text. Each constructor names the object's package and class. Channel events,
 * user information and user lists are filled from legacy messages through FromProto. Failure reads
 * the ServerMessage envelope itself and copies its text only when the envelope carries a failure.
 */
#include "client/IncomingMessages.h"

#include "client/TextConversion.h"

namespace korvex {
namespace {

constexpr std::u16string_view kPlaceholder = u"TODO: MISSING";
constexpr std::string_view kSupervisorRoleType = "xmpp.supervisor";

}  // namespace

ChannelEvent::ChannelEvent() : Message("base", "ChannelEvent") {}

std::shared_ptr<ChannelEvent> ChannelEvent::From(const kx::proto::legacy::ChannelEvent& event) {
    auto made = Create();
    made->FromProto(event);
    return made;
}

void ChannelEvent::FromProto(const kx::proto::legacy::ChannelEvent& event) {
    eventType = Utf8ToWide(event.eventtype());
    eventId = Utf8ToWide(event.eventid());
    userName = Utf8ToWide(event.username());
    device = Utf8ToWide(event.device());
    outbound = event.outbound();
    internal = event.internal();
    sourceName = Utf8ToWide(event.sourcename());
    sourceNumber = Utf8ToWide(event.sourcenumber());
    targetName = Utf8ToWide(event.targetname());
    targetNumber = Utf8ToWide(event.targetnumber());
    // The 64-bit id is first cut to its low 32 bits, then read as signed. For example, 4294967301
    // (2^32 + 5) gives 5, and 2147483648 gives -2147483648.
    phonecallId = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.phonecallid()));
}

Failure::Failure() : Message("base", "Failure") {}

void Failure::FromServerMessage(const kx::proto::message::ServerMessage& envelope) {
    // Any other member leaves `message` as it was, which is empty on a new object.
    if (envelope.msg_case() != kx::proto::message::ServerMessage::kFailure) return;
    message = envelope.failure().message();
}

UserInfo::UserInfo() : Message("xmppuser", "UserInfo") {}

void UserInfo::FromProto(const kx::proto::legacy::UserInfo& info) {
    if (info.has_identity()) {
        userName = kPlaceholder;
        displayName = kPlaceholder;
        extension = Utf8ToWide(info.identity().extension());
    }
    // Runs whether or not an identity is present. The role type's name is compared
    // case-sensitively.
    for (const auto& role : info.rolelist().roles()) {
        for (const auto& roleType : role.roletypelist().roletypes()) {
            if (roleType.name() == kSupervisorRoleType) isSupervisor = true;
        }
    }
}

UserEntryList::UserEntryList() : Message("xmppuser", "UserEntryList") {}

void UserEntryList::FromProto(const kx::proto::legacy::UserEntryList& list) {
    // Appends to the entries already held, so a second call adds the same users again.
    for (const auto& entry : list.userentries()) {
        entries.push_back(UserEntry{Utf8ToWide(entry.username()), Utf8ToWide(entry.display_name()),
                                    Utf8ToWide(entry.extension())});
    }
}

Success::Success() : Message("base", "Success") {}

}  // namespace korvex
