// Bytes of the envelopes the system sends, through korvex::EncodeClientMessage.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "legacy.pb.h"
#include "message.pb.h"
#include "tests/protocol/WireBytes.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex::test {
namespace {

using kx::proto::message::ClientMessage;

Bytes Encode(const ClientMessage& envelope) {
    const auto encoded = EncodeClientMessage(envelope);
    EXPECT_TRUE(encoded.has_value());
    if (!encoded) {
        return {};
    }
    EXPECT_EQ(encoded->size(), envelope.ByteSizeLong());
    return *encoded;
}

// Every vector has id 2 (08 02), then the member: its tag as a varint of number << 3 | 2,
// the length, and the member's own fields (tag = field << 3 | 2 for text). Empty texts are
// not encoded; an empty member still is.
TEST(EnvelopeEncoding, GoldenBytesOfTheEnvelopesSent) {
    struct Case {
        const char* name;
        std::function<void(ClientMessage&)> fill;
        const char* hex;
    };
    const Case cases[] = {
        // 170 << 3 | 2 = 1362 = D2 0A
        {"createSessionRequest", [](ClientMessage& m) { m.mutable_createsessionrequest(); },
         "08 02 D2 0A 00"},
        // 91 << 3 | 2 = 730 = DA 05
        {"get_channel_list_events_request",
         [](ClientMessage& m) { m.mutable_get_channel_list_events_request(); }, "08 02 DA 05 00"},
        // 142 << 3 | 2 = 1138 = F2 08
        {"findUsers", [](ClientMessage& m) { m.mutable_findusers(); }, "08 02 F2 08 00"},
        // 152 << 3 | 2 = 1218 = C2 09; target (1) "0301234", prefix (3) "auto",
        // userName (5) "alice": 9 + 6 + 7 = 22 = 0x16 bytes.
        {"dial",
         [](ClientMessage& m) {
             auto* dial = m.mutable_dial();
             dial->set_target("0301234");
             dial->set_prefix("auto");
             dial->set_username("alice");
         },
         "08 02 C2 09 16 0A 07 30 33 30 31 32 33 34 1A 04 61 75 74 6F 2A 05 61 6C 69 63 65"},
        // auto (6) is a BoolValue: false but set still travels, as 32 00.
        {"dial with auto set to false",
         [](ClientMessage& m) {
             auto* dial = m.mutable_dial();
             dial->set_target("0301234");
             dial->set_prefix("auto");
             dial->set_username("alice");
             dial->mutable_auto_()->set_value(false);
         },
         "08 02 C2 09 18 0A 07 30 33 30 31 32 33 34 1A 04 61 75 74 6F 2A 05 61 6C 69 63 65"
         " 32 00"},
        // 153 << 3 | 2 = 1226 = CA 09; channel (1) empty; phonecall (2) "1234567890123".
        {"hangup",
         [](ClientMessage& m) {
             auto* hangup = m.mutable_hangup();
             hangup->set_channel("");
             hangup->set_phonecall("1234567890123");
         },
         "08 02 CA 09 0F 12 0D 31 32 33 34 35 36 37 38 39 30 31 32 33"},
        // 123 << 3 | 2 = 986 = DA 07; device (1) "PJSIP/alice-0001", userName (2) "alice",
        // channel (3) empty.
        {"hold",
         [](ClientMessage& m) {
             auto* hold = m.mutable_hold();
             hold->set_device("PJSIP/alice-0001");
             hold->set_username("alice");
             hold->set_channel("");
         },
         "08 02 DA 07 19 0A 10 50 4A 53 49 50 2F 61 6C 69 63 65 2D 30 30 30 31 12 05 61 6C 69"
         " 63 65"},
        // 124 << 3 | 2 = 994 = E2 07; userName (2) "alice", channel (3) empty.
        {"offhook",
         [](ClientMessage& m) {
             auto* offhook = m.mutable_offhook();
             offhook->set_username("alice");
             offhook->set_channel("");
         },
         "08 02 E2 07 07 12 05 61 6C 69 63 65"},
        // 154 << 3 | 2 = 1234 = D2 09; target (1) "201", userName (3) "alice".
        {"pickup",
         [](ClientMessage& m) {
             auto* pickup = m.mutable_pickup();
             pickup->set_target("201");
             pickup->set_username("alice");
         },
         "08 02 D2 09 0C 0A 03 32 30 31 1A 05 61 6C 69 63 65"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientMessage envelope;
        envelope.set_id(2);
        c.fill(envelope);
        EXPECT_EQ(ToHex(Encode(envelope)), ToHex(FromHex(c.hex)));
    }
}

TEST(EnvelopeEncoding, FieldsGoOutInNumberOrderNotDeclarationOrder) {
    // ChannelEvent declares fromResource (21) before resume (19) and labels (20).
    kx::proto::legacy::ChannelEvent event;
    event.set_fromresource("x");
    event.set_resume(true);
    event.add_labels();
    // 19 << 3 | 0 = 98 01; 20 << 3 | 2 = A2 01; 21 << 3 | 2 = AA 01
    std::string bytes;
    ASSERT_TRUE(event.SerializeToString(&bytes));
    EXPECT_EQ(ToHex(Bytes(bytes.begin(), bytes.end())), "98 01 01 A2 01 00 AA 01 01 78");
}

TEST(EnvelopeEncoding, MemberReplacementAndCopies) {
    ClientMessage envelope;
    envelope.set_id(5);
    envelope.mutable_hold()->set_username("alice");
    envelope.mutable_dial()->set_target("201");  // replaces the hold
    EXPECT_EQ(envelope.msg_case(), ClientMessage::kDial);
    EXPECT_FALSE(envelope.has_hold());
    EXPECT_EQ(envelope.hold().username(), "");  // default instance

    const ClientMessage copy(envelope);
    envelope.mutable_dial()->set_target("202");
    EXPECT_EQ(copy.dial().target(), "201");  // deep copy
    EXPECT_EQ(copy.id(), 5u);

    envelope.clear_msg();
    EXPECT_EQ(envelope.msg_case(), ClientMessage::MSG_NOT_SET);
    EXPECT_EQ(ToHex(Encode(envelope)), "08 05");
}

}  // namespace
}  // namespace korvex::test
