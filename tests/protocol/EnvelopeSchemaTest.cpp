// The two envelopes and the fields the system sets and reads, checked from the descriptors
// against what the protocol description says about them in words.

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "message.pb.h"
#include "tests/protocol/SchemaTestSupport.h"

namespace korvex::test {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;

// Member number -> full type name, one direction.
std::map<int, std::string> MembersByNumber(const Descriptor& envelope) {
    // MembersByNumber returns an empty map if the envelope has no oneof named msg. TypeName gives
    // the full name of each member's message type.
    std::map<int, std::string> members;
    const auto* msg = envelope.FindOneofByName("msg");
    for (int i = 0; msg != nullptr && i < msg->field_count(); ++i) {
        members.emplace(msg->field(i)->number(), TypeName(*msg->field(i)));
    }
    return members;
}

// For each envelope, checks its full name and file, and that field 0 is a singular uint64 id
// outside any oneof. Exactly one oneof named msg must exist, with every member a singular message.
// Member numbers must be unique, lie within and reach both ends of the given range, and match the
// reserved list exactly without overlapping it.
TEST(EnvelopeSchema, ShapeOfBothEnvelopes) {
    struct Shape {
        const Descriptor* envelope;
        const char* fullName;
        int members;
        int lowest;
        int highest;
        std::vector<int> reserved;
    };
    const Shape shapes[] = {
        {ClientMessage::descriptor(), "kx.proto.message.ClientMessage", 102, 3, 200, {22}},
        {ServerMessage::descriptor(), "kx.proto.message.ServerMessage", 97, 3, 191, {28, 35}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.fullName);
        const Descriptor& envelope = *shape.envelope;
        EXPECT_EQ(envelope.full_name(), shape.fullName);
        EXPECT_EQ(envelope.file()->name(), "message.proto");

        // field(0) follows declaration order, so id must be declared first.
        const FieldDescriptor* id = envelope.field(0);
        EXPECT_EQ(id->name(), "id");
        EXPECT_EQ(id->number(), 1);
        EXPECT_EQ(id->type(), FieldDescriptor::TYPE_UINT64);
        EXPECT_FALSE(id->is_repeated());
        EXPECT_EQ(id->containing_oneof(), nullptr);

        ASSERT_EQ(envelope.oneof_decl_count(), 1);
        const auto* msg = envelope.oneof_decl(0);
        EXPECT_EQ(msg->name(), "msg");
        EXPECT_EQ(msg->field_count(), shape.members);
        // The field count is one more than the member count, so id is the only field outside the
        // oneof.
        EXPECT_EQ(envelope.field_count(), shape.members + 1);

        std::set<int> numbers;
        for (int i = 0; i < msg->field_count(); ++i) {
            const FieldDescriptor& member = *msg->field(i);
            SCOPED_TRACE(member.name());
            EXPECT_EQ(member.type(), FieldDescriptor::TYPE_MESSAGE);
            EXPECT_FALSE(member.is_repeated());
            // set::insert reports false for a number already seen, which flags a duplicate.
            EXPECT_TRUE(numbers.insert(member.number()).second) << "number declared twice";
            EXPECT_GE(member.number(), shape.lowest);
            EXPECT_LE(member.number(), shape.highest);
        }
        // Together with the range checks in the loop, these pin the smallest and largest member
        // numbers exactly.
        EXPECT_EQ(*numbers.begin(), shape.lowest);
        EXPECT_EQ(*numbers.rbegin(), shape.highest);

        std::vector<int> reserved;
        for (int i = 0; i < envelope.reserved_range_count(); ++i) {
            // A descriptor's reserved range has an exclusive end, so a range of 22 to 23 adds only
            // 22.
            for (int n = envelope.reserved_range(i)->start; n < envelope.reserved_range(i)->end;
                 ++n) {
                reserved.push_back(n);
            }
        }
        EXPECT_EQ(reserved, shape.reserved);
        for (int n : shape.reserved) {
            // A reserved number must not also be used by a member.
            EXPECT_EQ(numbers.count(n), 0u) << n;
        }
    }

    // message.proto declares the two envelopes and nothing else.
    const auto* file = ClientMessage::descriptor()->file();
    // message.proto holds exactly two message types and no top-level enum.
    EXPECT_EQ(file->message_type_count(), 2);
    EXPECT_EQ(file->enum_type_count(), 0);
}

// 71 numbers are used in both directions. For each one, the member type going out must differ from
// the one coming in, so a number alone never says which type to parse. For example, 123 is hold
// going out but userEntryList coming in.
TEST(EnvelopeSchema, NumbersSharedByBothDirectionsNameDifferentTypes) {
    const auto out = MembersByNumber(*ClientMessage::descriptor());
    const auto in = MembersByNumber(*ServerMessage::descriptor());
    int shared = 0;
    for (const auto& [number, outType] : out) {
        const auto found = in.find(number);
        if (found == in.end()) {
            continue;
        }
        ++shared;
        // The two directions sharing a number with the same type would break the rule stated
        // above.
        EXPECT_NE(outType, found->second) << "member " << number;
    }
    EXPECT_EQ(shared, 71);

    struct Pair {
        int number;
        const char* outName;
        const char* inName;
    };
    for (const Pair& pair :
         {Pair{91, "get_channel_list_events_request", "get_channel_list_events_response"},
          Pair{123, "hold", "userEntryList"}, Pair{150, "success", "apiError"},
          Pair{152, "dial", "apiTokenRefreshEvent"}}) {
        SCOPED_TRACE(pair.number);
        // These ASSERTs stop the test before name() is called on a missing field.
        ASSERT_NE(ClientMessage::descriptor()->FindFieldByNumber(pair.number), nullptr);
        ASSERT_NE(ServerMessage::descriptor()->FindFieldByNumber(pair.number), nullptr);
        EXPECT_EQ(ClientMessage::descriptor()->FindFieldByNumber(pair.number)->name(),
                  pair.outName);
        EXPECT_EQ(ServerMessage::descriptor()->FindFieldByNumber(pair.number)->name(), pair.inName);
    }
}

// Lists every message type used as a member in both envelopes, with its number going out and
// coming in. The numbers always differ, so a type's number in one direction cannot be reused for
// the other.
TEST(EnvelopeSchema, TypesServingBothDirectionsUseDifferentNumbers) {
    // type -> (number going out, number coming in)
    const std::map<std::string, std::pair<int, int>> expected = {
        {"kx.proto.base.Failure", {8, 11}},
        {"kx.proto.chat.TypingEvent", {20, 29}},
        {"kx.proto.legacy.Conference", {121, 110}},
        {"kx.proto.legacy.Dial", {152, 102}},
        {"kx.proto.legacy.Dtmf", {122, 111}},
        {"kx.proto.legacy.Hold", {123, 112}},
        {"kx.proto.legacy.Offhook", {124, 113}},
        {"kx.proto.legacy.PhoneTransfer", {125, 114}},
        {"kx.proto.legacy.PhonebookEntry", {131, 116}},
        {"kx.proto.legacy.SetLocation", {113, 105}},
        {"kx.proto.legacy.Success", {150, 101}},
        {"kx.proto.rtc.AnswerEvent", {4, 5}},
        {"kx.proto.rtc.CandidateEvent", {6, 7}},
        {"kx.proto.rtc.OfferEvent", {5, 6}},
        {"kx.proto.sip.SipMessage", {190, 170}},
    };
    // Multimaps keep every number a type appears under, so a type used twice in one direction is
    // not lost.
    std::multimap<std::string, int> outByType;
    std::multimap<std::string, int> inByType;
    for (const auto& [number, type] : MembersByNumber(*ClientMessage::descriptor())) {
        outByType.emplace(type, number);
    }
    for (const auto& [number, type] : MembersByNumber(*ServerMessage::descriptor())) {
        inByType.emplace(type, number);
    }
    std::map<std::string, std::pair<int, int>> actual;
    // map::emplace keeps only the first pair for a type. The two count checks therefore catch a
    // type used twice, which the map comparison alone would hide.
    for (const auto& [type, outNumber] : outByType) {
        const auto [first, last] = inByType.equal_range(type);
        for (auto it = first; it != last; ++it) {
            actual.emplace(type, std::make_pair(outNumber, it->second));
            EXPECT_EQ(outByType.count(type), 1u) << type;
            EXPECT_EQ(inByType.count(type), 1u) << type;
        }
    }
    // Map equality requires exactly these 15 shared types with these numbers, no more and no
    // fewer.
    EXPECT_EQ(actual, expected);
}

// Fields that the system sets or reads, with number, type and label as the protocol
// description gives them; the traps are phonecallId (unsigned), retry_later (signed 32-bit)
// and Dial.auto (a wrapper, not a bool).
TEST(EnvelopeSchema, FieldsTheSystemUses) {
    // One expected field: the full name of its message, the field name, its number, its type as
    // TypeName prints it, whether it is repeated, and its oneof.
    struct UsedField {
        const char* message;
        const char* field;
        int number;
        const char* type;
        bool repeated;
        const char* oneof;  // empty when not in a oneof
    };
    const UsedField rows[] = {
        // Envelope members that are sent.
        {"kx.proto.message.ClientMessage", "id", 1, "uint64", false, ""},
        {"kx.proto.message.ClientMessage", "createSessionRequest", 170,
         "kx.proto.api.CreateSessionRequest", false, "msg"},
        {"kx.proto.message.ClientMessage", "get_channel_list_events_request", 91,
         "kx.proto.legacy.GetChannelEventsRequest", false, "msg"},
        {"kx.proto.message.ClientMessage", "dial", 152, "kx.proto.legacy.Dial", false, "msg"},
        {"kx.proto.message.ClientMessage", "hangup", 153, "kx.proto.legacy.Hangup", false, "msg"},
        {"kx.proto.message.ClientMessage", "hold", 123, "kx.proto.legacy.Hold", false, "msg"},
        {"kx.proto.message.ClientMessage", "offhook", 124, "kx.proto.legacy.Offhook", false, "msg"},
        {"kx.proto.message.ClientMessage", "pickup", 154, "kx.proto.legacy.Pickup", false, "msg"},
        {"kx.proto.message.ClientMessage", "findUsers", 142, "kx.proto.legacy.FindUsers", false,
         "msg"},
        // Envelope members that are acted on.
        {"kx.proto.message.ServerMessage", "id", 1, "uint64", false, ""},
        {"kx.proto.message.ServerMessage", "createSessionResponse", 151,
         "kx.proto.api.CreateSessionResponse", false, "msg"},
        {"kx.proto.message.ServerMessage", "get_channel_list_events_response", 91,
         "kx.proto.legacy.GetChannelEventsResponse", false, "msg"},
        {"kx.proto.message.ServerMessage", "channelEvent", 92, "kx.proto.legacy.ChannelEvent",
         false, "msg"},
        {"kx.proto.message.ServerMessage", "failure", 11, "kx.proto.base.Failure", false, "msg"},
        {"kx.proto.message.ServerMessage", "userEntryList", 123, "kx.proto.legacy.UserEntryList",
         false, "msg"},
        {"kx.proto.message.ServerMessage", "apiError", 150, "kx.proto.api.ApiError", false, "msg"},
        {"kx.proto.message.ServerMessage", "apiTokenRefreshEvent", 152,
         "kx.proto.api.ApiTokenRefreshEvent", false, "msg"},
        {"kx.proto.message.ServerMessage", "success", 101, "kx.proto.legacy.Success", false, "msg"},
        // dial
        {"kx.proto.legacy.Dial", "target", 1, "string", false, ""},
        {"kx.proto.legacy.Dial", "viasetting", 2, "string", false, ""},
        {"kx.proto.legacy.Dial", "prefix", 3, "string", false, ""},
        {"kx.proto.legacy.Dial", "device", 4, "string", false, ""},
        {"kx.proto.legacy.Dial", "userName", 5, "string", false, ""},
        {"kx.proto.legacy.Dial", "auto", 6, "google.protobuf.BoolValue", false, ""},
        // hangup
        {"kx.proto.legacy.Hangup", "channel", 1, "string", false, ""},
        {"kx.proto.legacy.Hangup", "phonecall", 2, "string", false, ""},
        {"kx.proto.legacy.Hangup", "userName", 3, "string", false, ""},
        // hold
        {"kx.proto.legacy.Hold", "device", 1, "string", false, ""},
        {"kx.proto.legacy.Hold", "userName", 2, "string", false, ""},
        {"kx.proto.legacy.Hold", "channel", 3, "string", false, ""},
        // offhook
        {"kx.proto.legacy.Offhook", "device", 1, "string", false, ""},
        {"kx.proto.legacy.Offhook", "userName", 2, "string", false, ""},
        {"kx.proto.legacy.Offhook", "channel", 3, "string", false, ""},
        // pickup
        {"kx.proto.legacy.Pickup", "target", 1, "string", false, ""},
        {"kx.proto.legacy.Pickup", "device", 2, "string", false, ""},
        {"kx.proto.legacy.Pickup", "userName", 3, "string", false, ""},
        // createSessionRequest / createSessionResponse
        {"kx.proto.api.CreateSessionRequest", "runtime_app_info", 1, "kx.proto.api.RuntimeAppInfo",
         false, ""},
        {"kx.proto.api.CreateSessionResponse", "user_info", 1, "kx.proto.legacy.UserInfo", false,
         ""},
        {"kx.proto.api.CreateSessionResponse", "outbound_route", 2, "kx.proto.call.OutboundRoute",
         false, ""},
        {"kx.proto.legacy.UserInfo", "roleList", 3, "kx.proto.legacy.RoleList", false, ""},
        {"kx.proto.legacy.UserInfo", "identity", 4, "kx.proto.legacy.Identity", false, ""},
        {"kx.proto.legacy.Identity", "extension", 2, "string", false, ""},
        {"kx.proto.legacy.RoleList", "roles", 1, "kx.proto.legacy.Role", true, ""},
        {"kx.proto.legacy.Role", "roletypeList", 3, "kx.proto.legacy.RoletypeList", false, ""},
        {"kx.proto.legacy.RoletypeList", "roletypes", 1, "kx.proto.legacy.Roletype", true, ""},
        {"kx.proto.legacy.Roletype", "name", 1, "string", false, ""},
        // channel list and channelEvent
        {"kx.proto.legacy.GetChannelEventsResponse", "channel_events", 1,
         "kx.proto.legacy.ChannelEvent", true, ""},
        {"kx.proto.legacy.ChannelEvent", "busySince", 1, "google.protobuf.Timestamp", false, ""},
        {"kx.proto.legacy.ChannelEvent", "eventType", 2, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "eventId", 3, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "eventDetails", 4, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "phonecallId", 5, "uint64", false, ""},
        {"kx.proto.legacy.ChannelEvent", "chain", 6, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "outbound", 7, "bool", false, ""},
        {"kx.proto.legacy.ChannelEvent", "internal", 8, "bool", false, ""},
        {"kx.proto.legacy.ChannelEvent", "userName", 9, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "sourceName", 10, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "sourceNumber", 11, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "sourcePhonebookEntryId", 12, "int64", false, ""},
        {"kx.proto.legacy.ChannelEvent", "device", 13, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "targetName", 14, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "targetNumber", 15, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "targetPhonebookEntryId", 16, "int64", false, ""},
        {"kx.proto.legacy.ChannelEvent", "fromName", 17, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "fromNumber", 18, "string", false, ""},
        {"kx.proto.legacy.ChannelEvent", "resume", 19, "bool", false, ""},
        {"kx.proto.legacy.ChannelEvent", "labels", 20, "kx.proto.call.Label", true, ""},
        {"kx.proto.legacy.ChannelEvent", "fromResource", 21, "string", false, ""},
        // failure
        {"kx.proto.base.Failure", "message", 5, "string", false, ""},
        {"kx.proto.base.Failure", "reason", 6, "kx.proto.base.Failure.Reason", false, ""},
        // userEntryList
        {"kx.proto.legacy.UserEntryList", "userEntries", 1, "kx.proto.legacy.UserEntry", true, ""},
        {"kx.proto.legacy.UserEntry", "userName", 1, "string", false, ""},
        {"kx.proto.legacy.UserEntry", "display_name", 2, "string", false, ""},
        {"kx.proto.legacy.UserEntry", "extension", 3, "string", false, ""},
        {"kx.proto.legacy.UserEntry", "pin", 4, "string", false, ""},
        {"kx.proto.legacy.UserEntry", "type", 5, "kx.proto.legacy.UserEntry.Type", false, ""},
        // apiError, apiTokenRefreshEvent
        {"kx.proto.api.ApiError", "outcome", 1, "kx.proto.api.ApiError.Outcome", false, ""},
        {"kx.proto.api.ApiError", "retry_later", 2, "int32", false, ""},
        {"kx.proto.api.ApiTokenRefreshEvent", "api_token", 1, "string", false, ""},
        // authentication request and answer
        {"kx.proto.auth.AuthRequest", "v3", 1, "kx.proto.auth.AuthRequestV3", false, "msg"},
        {"kx.proto.auth.AuthRequestV3", "instance_name", 1, "string", false, ""},
        {"kx.proto.auth.AuthRequestV3", "version", 2, "string", false, ""},
        {"kx.proto.auth.AuthRequestV3", "client_features", 3, "string", true, ""},
        {"kx.proto.auth.AuthRequestV3", "last_known_client_identifier", 4, "string", false, ""},
        {"kx.proto.auth.AuthRequestV3", "app_info", 5, "kx.proto.api.AppInfo", false, ""},
        {"kx.proto.auth.AuthRequestV3", "token_durability", 6, "kx.proto.auth.TokenDurability",
         false, ""},
        {"kx.proto.auth.AuthRequestV3", "workstation", 7, "string", false, ""},
        {"kx.proto.auth.AuthResponse", "v3", 1, "kx.proto.auth.AuthResponseV3", false, "msg"},
        {"kx.proto.auth.AuthResponseV3", "outcome", 1, "kx.proto.auth.AuthResponseV3.Outcome",
         false, ""},
        {"kx.proto.auth.AuthResponseV3", "features", 2, "string", true, ""},
        {"kx.proto.auth.AuthResponseV3", "api_token", 3, "string", false, ""},
        {"kx.proto.auth.AuthResponseV3", "retry_later", 4, "int32", false, ""},
        // application information
        {"kx.proto.api.AppInfo", "tapi_app_info", 6, "kx.proto.api.TapiAppInfo", false, "app_info"},
        {"kx.proto.api.TapiAppInfo", "os", 1, "string", false, ""},
        {"kx.proto.api.TapiAppInfo", "os_version", 2, "string", false, ""},
    };
    // Each row is looked up by name in the generated pool. The ASSERTs stop before dereferencing a
    // message or field that does not exist.
    for (const UsedField& row : rows) {
        SCOPED_TRACE(std::string(row.message) + "." + row.field);
        const Descriptor* message = GeneratedPool().FindMessageTypeByName(row.message);
        ASSERT_NE(message, nullptr);
        const FieldDescriptor* field = message->FindFieldByName(row.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->number(), row.number);
        // TypeName gives a scalar keyword such as "uint64" or "int32", or the full name of a
        // message or enum type, as the rows show.
        EXPECT_EQ(TypeName(*field), row.type);
        EXPECT_EQ(field->is_repeated(), row.repeated);
        // real_containing_oneof skips the synthetic oneof that a proto3 optional field gets. Such
        // a field is therefore expected with an empty oneof name.
        const auto* oneof = field->real_containing_oneof();
        EXPECT_EQ(oneof == nullptr ? std::string() : oneof->name(), row.oneof);
    }

    // Members whose message has no fields: they still travel as an empty member.
    for (const char* empty :
         {"kx.proto.legacy.GetChannelEventsRequest", "kx.proto.legacy.FindUsers"}) {
        SCOPED_TRACE(empty);
        const Descriptor* message = GeneratedPool().FindMessageTypeByName(empty);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->field_count(), 0);
    }
}

// Enum values are checked by name and number because they are not contiguous: AuthResponseV3 jumps
// from 2 to 100, and ApiError's listed values skip 3.
TEST(EnvelopeSchema, EnumValuesTheSystemActsOn) {
    struct Value {
        const char* enumName;
        const char* valueName;
        int number;
    };
    const Value values[] = {
        {"kx.proto.api.ApiError.Outcome", "OUTCOME_UNKNOWN", 0},
        {"kx.proto.api.ApiError.Outcome", "OUTCOME_RETRY_LATER", 1},
        {"kx.proto.api.ApiError.Outcome", "OUTCOME_REAUTHENTICATE", 2},
        {"kx.proto.api.ApiError.Outcome", "OUTCOME_CLIENT_TOO_OLD", 4},
        {"kx.proto.auth.AuthResponseV3.Outcome", "OUTCOME_UNKNOWN", 0},
        {"kx.proto.auth.AuthResponseV3.Outcome", "OUTCOME_RETRY_LATER", 2},
        {"kx.proto.auth.AuthResponseV3.Outcome", "OUTCOME_SUCCESS", 100},
        {"kx.proto.auth.TokenDurability", "DURABILITY_DEFAULT", 0},
        {"kx.proto.auth.TokenDurability", "DURABILITY_EXTENDED", 1},
    };
    for (const Value& value : values) {
        SCOPED_TRACE(std::string(value.enumName) + "." + value.valueName);
        const auto* type = GeneratedPool().FindEnumTypeByName(value.enumName);
        ASSERT_NE(type, nullptr);
        const auto* found = type->FindValueByName(value.valueName);
        ASSERT_NE(found, nullptr);
        // Each enum value is matched by name, so only the number has to agree with the row.
        EXPECT_EQ(found->number(), value.number);
    }
    // ApiError.Outcome has five values, one more than the four listed. Adding or removing a value
    // changes this count and fails here.
    EXPECT_EQ(GeneratedPool().FindEnumTypeByName("kx.proto.api.ApiError.Outcome")->value_count(),
              5);
}

}  // namespace
}  // namespace korvex::test
