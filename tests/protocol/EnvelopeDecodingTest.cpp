// Decoding of received envelopes through korvex::DecodeServerMessage, and protobuf's wire
// rules that the system relies on.

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "auth.pb.h"
#include "message.pb.h"
#include "tests/protocol/WireBytes.h"
#include "vxtsp/Shared/protobuf/Envelope.h"

namespace korvex::test {
namespace {

using google::protobuf::FieldDescriptor;
using kx::proto::message::ServerMessage;

// Decode returns nullopt whenever DecodeServerMessage refuses the bytes.
std::optional<ServerMessage> Decode(const Bytes& bytes) { return DecodeServerMessage(bytes); }

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Each block builds a ServerMessage by hand. 08 nn is the id (field 1, varint), followed by the
// member tag (number << 3 | 2) as a varint, its length and its own fields.
TEST(EnvelopeDecoding, MembersTheSystemActsOn) {
    {
        SCOPED_TRACE("channelEvent with a phonecallId above the signed range");
        // 92 << 3 | 2 = E2 05; eventType (2) "ringing"; phonecallId (5) 2^64 - 2 as a
        // ten-byte varint; userName (9) "alice".
        const auto envelope = Decode(
            FromHex("08 07 E2 05 1B 12 07 72 69 6E 67 69 6E 67 28 FE FF FF FF FF FF FF FF FF 01"
                    " 4A 05 61 6C 69 63 65"));
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->id(), 7u);
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kChannelEvent);
        EXPECT_EQ(envelope->channelevent().eventtype(), "ringing");
        // phonecallId is uint64, so the ten-byte varint decodes to 2^64 - 2. An int64 field would
        // read it as -2.
        EXPECT_EQ(envelope->channelevent().phonecallid(),
                  std::numeric_limits<std::uint64_t>::max() - 1);
        EXPECT_EQ(envelope->channelevent().username(), "alice");
    }
    {
        SCOPED_TRACE("apiError with a negative retry_later");
        // 150 << 3 | 2 = B2 09; outcome (1) 1; retry_later (2) -5, sign-extended to ten bytes.
        const auto envelope =
            Decode(FromHex("08 09 B2 09 0D 08 01 10 FB FF FF FF FF FF FF FF FF 01"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kApiError);
        EXPECT_EQ(envelope->apierror().outcome(), kx::proto::api::ApiError::OUTCOME_RETRY_LATER);
        // retry_later is int32. A negative value travels as a ten-byte varint and decodes back to
        // -5.
        EXPECT_EQ(envelope->apierror().retry_later(), -5);
    }
    {
        SCOPED_TRACE("apiError with an outcome the schema does not list");
        const auto envelope = Decode(FromHex("08 09 B2 09 02 08 07"));
        ASSERT_TRUE(envelope.has_value());
        // The unlisted value 7 is kept in the field instead of failing the envelope, so outcome()
        // can return a number that has no name.
        EXPECT_EQ(static_cast<int>(envelope->apierror().outcome()), 7);
    }
    {
        SCOPED_TRACE("apiTokenRefreshEvent");
        // 152 << 3 | 2 = C2 09 (the number of dial going out)
        const auto envelope = Decode(FromHex("08 03 C2 09 05 0A 03 74 6F 6B"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kApiTokenRefreshEvent);
        EXPECT_EQ(envelope->apitokenrefreshevent().api_token(), "tok");
    }
    {
        SCOPED_TRACE("failure answering message 42");
        // 11 << 3 | 2 = 5A; message (5) "no"
        const auto envelope = Decode(FromHex("08 2A 5A 04 2A 02 6E 6F"));
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->id(), 42u);
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kFailure);
        EXPECT_EQ(envelope->failure().message(), "no");
    }
    {
        SCOPED_TRACE("userEntryList");
        // 123 << 3 | 2 = DA 07 (the number of hold going out); one entry: userName "bob",
        // display_name "Bob B", extension "201"
        const auto envelope = Decode(
            FromHex("08 05 DA 07 13 0A 11 0A 03 62 6F 62 12 05 42 6F 62 20 42 1A 03 32 30 31"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kUserEntryList);
        ASSERT_EQ(envelope->userentrylist().userentries_size(), 1);
        EXPECT_EQ(envelope->userentrylist().userentries(0).username(), "bob");
        EXPECT_EQ(envelope->userentrylist().userentries(0).display_name(), "Bob B");
        EXPECT_EQ(envelope->userentrylist().userentries(0).extension(), "201");
    }
    {
        SCOPED_TRACE("createSessionResponse with an empty user_info");
        // 151 << 3 | 2 = BA 09; user_info (1) present with length 0
        const auto envelope = Decode(FromHex("08 04 BA 09 02 0A 00"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kCreateSessionResponse);
        // A member that is present but holds nothing still counts as set.
        EXPECT_TRUE(envelope->createsessionresponse().has_user_info());
    }
    {
        SCOPED_TRACE("createSessionResponse without user_info");
        // Here the member itself is present with length 0, so the case is set while user_info
        // stays absent.
        const auto envelope = Decode(FromHex("08 04 BA 09 00"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kCreateSessionResponse);
        EXPECT_FALSE(envelope->createsessionresponse().has_user_info());
    }
    {
        SCOPED_TRACE("no bytes at all");
        // Empty input is a valid envelope with id 0 and no member, not a failure, so callers must
        // still check msg_case.
        const auto envelope = Decode({});
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->id(), 0u);
        EXPECT_EQ(envelope->msg_case(), ServerMessage::MSG_NOT_SET);
    }
}

// 08 FF ends inside a varint whose continuation bit is set. 0F is field 1 with wire type 7, and 0C
// is field 1 with end-group wire type 4. In the malformed content case, the two bytes of failure
// hold a tag claiming five more bytes. C3 28 is a lead byte followed by a byte that is not a
// continuation byte.
TEST(EnvelopeDecoding, MalformedBytesAreRejected) {
    struct Case {
        const char* name;
        const char* hex;
    };
    const Case cases[] = {
        {"cut short inside the member", "08 2A 5A 04 2A 02 6E"},
        {"cut short inside a varint", "08 FF"},
        {"member length beyond the end", "08 2A 5A 09 2A 02 6E 6F"},
        {"wire type 7 does not exist", "0F"},
        {"end of a group that never started", "0C"},
        {"malformed member content", "08 2A 5A 02 2A 05"},
        {"invalid UTF-8 in failure.message", "08 2A 5A 04 2A 02 C3 28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(FromHex(c.hex)).has_value());
    }
}

// Every text field of every received member: invalid UTF-8 there makes the whole envelope
// fail, valid text decodes; the system never reads most of these fields.
TEST(EnvelopeDecoding, InvalidUtf8InAnyStringFieldFailsTheWholeEnvelope) {
    const Bytes invalid = {0xC3, 0x28};  // a lead byte followed by no continuation byte
    const Bytes valid = Text("ok");
    int checked = 0;
    // Iterates the msg oneof through the descriptor, so every member is covered without being
    // listed by hand.
    const auto* msg = ServerMessage::descriptor()->FindOneofByName("msg");
    ASSERT_NE(msg, nullptr);
    for (int i = 0; i < msg->field_count(); ++i) {
        const FieldDescriptor& member = *msg->field(i);
        const auto* type = member.message_type();
        // Only string fields one level inside each member are tried here. Two deeper paths are
        // checked after the loop.
        for (int j = 0; j < type->field_count(); ++j) {
            const FieldDescriptor& field = *type->field(j);
            if (field.type() != FieldDescriptor::TYPE_STRING) {
                continue;
            }
            SCOPED_TRACE(member.name() + "." + field.name());
            const auto envelope = [&](const Bytes& text) {
                // Wraps the text in the field, then in the member, and leaves out the id.
                return LengthDelimited(member.number(), LengthDelimited(field.number(), text));
            };
            EXPECT_FALSE(Decode(envelope(invalid)).has_value());
            EXPECT_TRUE(Decode(envelope(valid)).has_value());
            ++checked;
        }
    }
    // Guards against the loop passing while checking few or no fields.
    EXPECT_GT(checked, 100);

    // Deeper down, too: a channel-list element's fromName, and the extension inside
    // createSessionResponse.user_info.identity.
    const Bytes inList = LengthDelimited(91, LengthDelimited(1, LengthDelimited(17, invalid)));
    EXPECT_FALSE(Decode(inList).has_value());
    const Bytes inIdentity =
        LengthDelimited(151, LengthDelimited(1, LengthDelimited(4, LengthDelimited(2, invalid))));
    EXPECT_FALSE(Decode(inIdentity).has_value());
}

// Fields the schema does not know are kept through a copy and come back out byte for byte, in the
// order they arrived after the known fields.
TEST(EnvelopeDecoding, UnknownMembersSurviveCopyAndReencode) {
    struct Case {
        const char* name;
        const char* hex;
        ServerMessage::MsgCase expectedCase;
    };
    const Case cases[] = {
        // 250 << 3 | 2 = D2 0F, a number the schema does not know
        {"only an unknown member", "08 05 D2 0F 03 78 79 7A", ServerMessage::MSG_NOT_SET},
        // 28 is reserved: it arrives as an unknown field as well
        {"reserved number", "08 05 E2 01 01 78", ServerMessage::MSG_NOT_SET},
        {"known member and an unknown one", "08 05 5A 04 2A 02 6E 6F D2 0F 03 78 79 7A",
         ServerMessage::kFailure},
        // failure's number (11) with wire type 5 (fixed32): protobuf keeps it as unknown
        {"known number with another wire type", "08 05 5D 01 02 03 04", ServerMessage::MSG_NOT_SET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = FromHex(c.hex);
        const auto decoded = Decode(input);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->msg_case(), c.expectedCase);
        EXPECT_EQ(decoded->id(), 5u);

        const ServerMessage copy(*decoded);  // the handlers receive copies
        std::string reencoded;
        ASSERT_TRUE(copy.SerializeToString(&reencoded));
        // The results are compared as hex strings so a failure shows readable bytes.
        EXPECT_EQ(ToHex(Bytes(reencoded.begin(), reencoded.end())), ToHex(input));
    }
}

// Two different oneof members leave only the last one set. The same member twice is merged, as for
// any embedded message in protobuf.
TEST(EnvelopeDecoding, LastOfTwoDifferentMembersWinsAndRepeatsMerge) {
    const Bytes failure = FromHex("5A 04 2A 02 6E 6F");  // failure { message: "no" }
    const Bytes apiError = FromHex("B2 09 02 08 02");    // apiError { outcome: 2 }
    {
        const auto envelope = Decode(failure + apiError);
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->msg_case(), ServerMessage::kApiError);
    }
    {
        const auto envelope = Decode(apiError + failure);
        ASSERT_TRUE(envelope.has_value());
        EXPECT_EQ(envelope->msg_case(), ServerMessage::kFailure);
        EXPECT_EQ(envelope->failure().message(), "no");
    }
    {
        // The same member twice is merged: message from the first, reason (6) 3 from the
        // second.
        const auto envelope = Decode(failure + FromHex("5A 02 30 03"));
        ASSERT_TRUE(envelope.has_value());
        ASSERT_EQ(envelope->msg_case(), ServerMessage::kFailure);
        EXPECT_EQ(envelope->failure().message(), "no");
        // 30 03 is field 6 as a varint with value 3, which is FAILURE_AUTH_FAILED.
        EXPECT_EQ(envelope->failure().reason(), kx::proto::base::Failure::FAILURE_AUTH_FAILED);
    }
}

// v3 is left unset when parsing an empty string, and its getters read the default instance:
// outcome 0, empty token and retry 0.
TEST(EnvelopeDecoding, AuthResponseWithoutV3ReadsAsEmpty) {
    kx::proto::auth::AuthResponse response;
    ASSERT_TRUE(response.ParseFromString(""));
    EXPECT_FALSE(response.has_v3());
    EXPECT_EQ(response.v3().outcome(), kx::proto::auth::AuthResponseV3::OUTCOME_UNKNOWN);
    EXPECT_EQ(response.v3().api_token(), "");
    EXPECT_EQ(response.v3().retry_later(), 0);
}

}  // namespace
}  // namespace korvex::test
