/*
 * Checks how MessageFactory turns a ServerMessage envelope into a message object, chosen by which
 * envelope member is set, and how each object copies fields from the protobuf. Create returns a
 * shared pointer, or null when no class applies. Registration functions add classes to a factory;
 * the first test compares a provider factory, a user-interface factory and an unregistered one.
 * The last test covers the reverse direction: outgoing messages write their own member of a
 * ClientMessage envelope, replacing whatever member was set before.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/IncomingMessages.h"
#include "client/MessageFactory.h"
#include "client/OutgoingMessages.h"

namespace korvex {
namespace {

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;
using namespace std::string_literals;

// Which class the factory makes for `envelope`: "package.name", or "none".
std::string MadeBy(const MessageFactory& factory, const ServerMessage& envelope) {
    const auto message = factory.Create(envelope);
    // Null becomes "none"; otherwise package and name identify the class made.
    return message ? message->package + "." + message->name : "none";
}

TEST(MessageFactoryTest, EnvelopeMemberByLibrary) {
    MessageFactory provider;
    RegisterProviderMessageClasses(provider);
    MessageFactory userInterface;
    RegisterUserInterfaceMessageClasses(userInterface);
    MessageFactory empty;

    struct Case {
        const char* name;
        void (*fill)(ServerMessage&);
        const char* provider;
        const char* userInterface;
    };
    // A createSessionResponse makes a UserInfo only when user_info is set. The apiError,
    // token-refresh, channel-list and success members make nothing in any factory.
    const Case cases[] = {
        {"channelEvent", [](ServerMessage& m) { m.mutable_channelevent(); }, "base.ChannelEvent",
         "base.ChannelEvent"},
        {"userEntryList", [](ServerMessage& m) { m.mutable_userentrylist(); },
         "xmppuser.UserEntryList", "xmppuser.UserEntryList"},
        {"createSessionResponse with user_info",
         [](ServerMessage& m) { m.mutable_createsessionresponse()->mutable_user_info(); },
         "xmppuser.UserInfo", "xmppuser.UserInfo"},
        {"createSessionResponse without user_info",
         [](ServerMessage& m) { m.mutable_createsessionresponse()->mutable_outbound_route(); },
         "none", "none"},
        {"failure", [](ServerMessage& m) { m.mutable_failure()->set_message("no"); },
         "base.Failure", "none"},
        {"apiError", [](ServerMessage& m) { m.mutable_apierror(); }, "none", "none"},
        {"apiTokenRefreshEvent", [](ServerMessage& m) { m.mutable_apitokenrefreshevent(); }, "none",
         "none"},
        {"get_channel_list_events_response",
         [](ServerMessage& m) { m.mutable_get_channel_list_events_response(); }, "none", "none"},
        {"success", [](ServerMessage& m) { m.mutable_success(); }, "none", "none"},
        {"no member", [](ServerMessage&) {}, "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerMessage envelope;
        c.fill(envelope);
        EXPECT_EQ(MadeBy(provider, envelope), c.provider);
        EXPECT_EQ(MadeBy(userInterface, envelope), c.userInterface);
        // Only the failure needs a registration.
        EXPECT_EQ(MadeBy(empty, envelope), c.name == "failure"s ? "none" : c.userInterface);
    }
}

TEST(MessageFactoryTest, ChannelEventFields) {
    MessageFactory factory;
    ServerMessage envelope;
    auto* event = envelope.mutable_channelevent();
    event->set_eventtype("ringing");
    event->set_eventid("e1");
    event->set_username("alice");
    event->set_device("SIP/100");
    event->set_outbound(true);
    event->set_internal(true);
    event->set_sourcename("J\xC3\xA4ger");
    event->set_sourcenumber("100");
    // The std::string literal keeps the embedded NUL, so the protobuf field really holds "hidden"
    // after it.
    event->set_targetname("Bob\0hidden"s);
    event->set_targetnumber("200");
    // Set but checked nowhere below.
    event->set_chain("not kept");

    struct IdCase {
        std::uint64_t wire;
        std::int32_t kept;
    };
    // The 64-bit wire id keeps only its low 32 bits as a signed value: 2^32+1 gives 1, 2^31 gives
    // INT32_MIN, 0xFFFFFFFF gives -1.
    const IdCase ids[] = {
        {42, 42},
        {(1ull << 32) + 1, 1},
        {1ull << 31, std::numeric_limits<std::int32_t>::min()},
        {0xFFFFFFFFull, -1},
    };
    for (const IdCase& id : ids) {
        SCOPED_TRACE(id.wire);
        event->set_phonecallid(id.wire);
        // Null if the factory made a different class, which the ASSERT then reports.
        const auto made = std::dynamic_pointer_cast<ChannelEvent>(factory.Create(envelope));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->phonecallId, id.kept);
        EXPECT_EQ(made->eventType, u"ringing");
        EXPECT_EQ(made->eventId, u"e1");
        EXPECT_EQ(made->userName, u"alice");
        EXPECT_EQ(made->device, u"SIP/100");
        EXPECT_TRUE(made->outbound);
        EXPECT_TRUE(made->internal);
        EXPECT_EQ(made->sourceName, u"J\u00E4ger");
        EXPECT_EQ(made->sourceNumber, u"100");
        EXPECT_EQ(made->targetName, u"Bob");  // ends at the NUL byte
        EXPECT_EQ(made->targetNumber, u"200");
        EXPECT_EQ(made->shared_from_this(), made);  // owned by the pointer it came in
    }
}

TEST(MessageFactoryTest, SupervisorRoleIsAnExactMatch) {
    MessageFactory factory;
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> roles;  // role types per role
        bool supervisor;
    };
    // The role type must equal "xmpp.supervisor" byte for byte, in any role. Longer, shorter,
    // other-case and NUL-terminated variants all fail.
    const Case cases[] = {
        {"no roles", {}, false},
        {"exact, in the second role", {{"xmpp.user"}, {"a", "xmpp.supervisor"}}, true},
        {"prefix only", {{"xmpp.supervisorx"}}, false},
        {"shorter", {{"xmpp.supervis"}}, false},
        {"other case", {{"XMPP.Supervisor"}}, false},
        {"with a NUL after it", {{"xmpp.supervisor\0"s}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerMessage envelope;
        auto* info = envelope.mutable_createsessionresponse()->mutable_user_info();
        // Each inner vector becomes one role holding those role type names.
        for (const auto& role : c.roles) {
            auto* added = info->mutable_rolelist()->add_roles();
            for (const auto& type : role)
                added->mutable_roletypelist()->add_roletypes()->set_name(type);
        }
        const auto made = std::dynamic_pointer_cast<UserInfo>(factory.Create(envelope));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->isSupervisor, c.supervisor);
        EXPECT_EQ(made->extension, u"");  // no identity: nothing filled
        EXPECT_EQ(made->userName, u"");
    }

    ServerMessage withIdentity;
    withIdentity.mutable_createsessionresponse()
        ->mutable_user_info()
        ->mutable_identity()
        ->set_extension("204");
    const auto made = std::dynamic_pointer_cast<UserInfo>(factory.Create(withIdentity));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->extension, u"204");
    EXPECT_EQ(made->userName, u"TODO: MISSING");
    EXPECT_EQ(made->displayName, u"TODO: MISSING");
}

TEST(MessageFactoryTest, UserListAndFailure) {
    MessageFactory factory;
    RegisterProviderMessageClasses(factory);
    ServerMessage list;
    // Every entry gets a pin, but UserEntry has only user, display name and extension, so the pin
    // never appears in the result.
    for (const auto& [user, display, extension] : {std::tuple{"alice"s, "Alice A"s, "100"s},
                                                   {"bob"s, "Bob\0B"s, "101"s},
                                                   {"c"s, ""s, ""s}}) {
        auto* entry = list.mutable_userentrylist()->add_userentries();
        entry->set_username(user);
        entry->set_display_name(display);
        entry->set_extension(extension);
        entry->set_pin("1234");
    }
    const auto users = std::dynamic_pointer_cast<UserEntryList>(factory.Create(list));
    ASSERT_TRUE(users);
    // Bob's display name stops at its NUL, and the empty fields stay empty.
    EXPECT_EQ(users->entries,
              (std::vector<UserEntry>{
                  {u"alice", u"Alice A", u"100"}, {u"bob", u"Bob", u"101"}, {u"c", u"", u""}}));

    ServerMessage failure;
    failure.set_id(7);
    failure.mutable_failure()->set_message("Unknown user \xC3\xA4");
    const auto made = std::dynamic_pointer_cast<Failure>(factory.Create(failure));
    ASSERT_TRUE(made);
    // Unlike the UTF-16 fields elsewhere, Failure keeps the message as the UTF-8 std::string it
    // arrived in.
    EXPECT_EQ(made->message, "Unknown user \xC3\xA4");  // UTF-8 kept as it came

    Failure other;
    // The envelope's member is a userEntryList, so the failure reads nothing from it.
    other.FromServerMessage(list);  // another member: nothing happens
    EXPECT_EQ(other.message, "");
}

TEST(OutgoingMessageTest, EachWritesItsMemberAndFields) {
    ClientMessage envelope;
    // A member set in advance shows that the first ToClientMessage replaces it.
    envelope.mutable_pickup()->set_target("old");

    Dial("200", "auto", "alice").ToClientMessage(envelope);
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kDial);
    EXPECT_EQ(envelope.dial().target(), "200");
    EXPECT_EQ(envelope.dial().prefix(), "auto");
    EXPECT_EQ(envelope.dial().username(), "alice");
    // Dial leaves the auto field unset.
    EXPECT_FALSE(envelope.dial().has_auto_());

    Hold("SIP/100", "alice").ToClientMessage(envelope);  // replaces the dial
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kHold);
    EXPECT_EQ(envelope.hold().device(), "SIP/100");
    EXPECT_EQ(envelope.hold().username(), "alice");
    EXPECT_EQ(envelope.hold().channel(), "");

    // A phone call id above 32 bits (2^32+1) stays intact because it travels as text.
    Hangup(u"4294967297").ToClientMessage(envelope);
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kHangup);
    EXPECT_EQ(envelope.hangup().phonecall(), "4294967297");
    EXPECT_EQ(envelope.hangup().username(), "");

    Offhook::Create("bob")->ToClientMessage(envelope);
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kOffhook);
    EXPECT_EQ(envelope.offhook().username(), "bob");
    EXPECT_EQ(envelope.offhook().device(), "");

    Pickup("300", "bob").ToClientMessage(envelope);
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kPickup);
    EXPECT_EQ(envelope.pickup().target(), "300");
    EXPECT_EQ(envelope.pickup().username(), "bob");

    FindUsers().ToClientMessage(envelope);
    ASSERT_EQ(envelope.msg_case(), ClientMessage::kFindUsers);
    envelope.set_id(2);
    // Compared byte for byte, so any field left over from the earlier members would change the
    // output.
    EXPECT_EQ(envelope.SerializeAsString(), "\x08\x02\xF2\x08\x00"s);

    // Only `phonecall` of a hangup, and device and user of a hold, reach the wire.
    ClientMessage hangup;
    Hangup(u"12").ToClientMessage(hangup);
    EXPECT_EQ(hangup.hangup().SerializeAsString(),
              "\x12\x02"
              "12"s);
    ClientMessage hold;
    Hold("d", "u").ToClientMessage(hold);
    EXPECT_EQ(hold.hold().SerializeAsString(),
              "\x0A\x01"
              "d"
              "\x12\x01"
              "u"s);

    // Package and name that each outgoing class reports, which differ between the base, phone and
    // xmppuser packages.
    const std::pair<std::string, std::string> names[] = {
        {Dial("", "", "").package, "base"}, {Hangup(u"").package, "base"},
        {Hold("", "").package, "phone"},    {Offhook("").package, "phone"},
        {Pickup("", "").package, "base"},   {FindUsers().package, "xmppuser"},
        {Hold("", "").name, "Hold"},        {FindUsers().name, "FindUsers"},
    };
    for (const auto& [actual, expected] : names) EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace korvex
