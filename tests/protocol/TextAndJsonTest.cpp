// The text form used for log entries and the JSON form of the application information.

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <string>

#include "api.pb.h"
#include "message.pb.h"

namespace korvex::test {
namespace {

using google::protobuf::util::JsonParseOptions;
using google::protobuf::util::JsonPrintOptions;
using google::protobuf::util::JsonStringToMessage;
using google::protobuf::util::MessageDifferencer;
using google::protobuf::util::MessageToJsonString;
using kx::proto::api::ApiError;
using kx::proto::api::AppInfo;
using kx::proto::message::ServerMessage;

// The envelope's type name is the schema's full name, and its text form is compared whole: the set
// message prints under the field name apiError with two-space indentation, the outcome by its
// value name and retry_later as the number given.
TEST(EnvelopeText, DebugStringOfAnApiError) {
    ServerMessage envelope;
    envelope.set_id(9);
    envelope.mutable_apierror()->set_outcome(ApiError::OUTCOME_RETRY_LATER);
    envelope.mutable_apierror()->set_retry_later(30);
    EXPECT_EQ(envelope.GetTypeName(), "kx.proto.message.ServerMessage");
    EXPECT_EQ(envelope.DebugString(),
              "id: 9\n"
              "apiError {\n"
              "  outcome: OUTCOME_RETRY_LATER\n"
              "  retry_later: 30\n"
              "}\n");

    // An outcome the schema does not list shows as its number.
    envelope.mutable_apierror()->set_outcome(static_cast<ApiError::Outcome>(7));
    // Clearing retry_later drops its line, so the second expectation shows only how the unlisted
    // value 7 prints.
    envelope.mutable_apierror()->clear_retry_later();
    EXPECT_EQ(envelope.DebugString(),
              "id: 9\n"
              "apiError {\n"
              "  outcome: 7\n"
              "}\n");
}

// Calling mutable_tapi_app_info selects that member of the app_info oneof, so the result reports
// kTapiAppInfo as its case.
AppInfo TapiAppInfo(const std::string& os, const std::string& osVersion) {
    AppInfo info;
    info.mutable_tapi_app_info()->set_os(os);
    info.mutable_tapi_app_info()->set_os_version(osVersion);
    return info;
}

TEST(AppInfoJson, SnakeAndCamelCaseConvertToTheSameMessage) {
    const AppInfo expected = TapiAppInfo("windows", "10.0.19045");
    JsonParseOptions options;
    // The third case needs this: without it the keys build and extra would make parsing fail, as
    // the next test shows for extra.
    options.ignore_unknown_fields = true;

    struct Case {
        const char* name;
        const char* json;
    };
    // The same content spelled with schema field names, with JSON camel-case names, and mixed with
    // unknown keys at both levels.
    const Case cases[] = {
        {"snake case", R"({"tapi_app_info":{"os":"windows","os_version":"10.0.19045"}})"},
        {"camel case", R"({"tapiAppInfo":{"os":"windows","osVersion":"10.0.19045"}})"},
        {"mixed, with unknown fields",
         R"({"tapiAppInfo":{"os":"windows","os_version":"10.0.19045","build":7},"extra":[1]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppInfo parsed;
        // ASSERT ends the whole test, so a failed parse skips the remaining cases.
        ASSERT_TRUE(JsonStringToMessage(c.json, &parsed, options).ok());
        EXPECT_EQ(parsed.app_info_case(), AppInfo::kTapiAppInfo);
        // Equals compares field by field, so a difference in os or os_version fails the case.
        EXPECT_TRUE(MessageDifferencer::Equals(parsed, expected));
    }

    // A parse that differs only in osVersion must compare unequal, showing that the equality above
    // is not met by just any message.
    AppInfo other;
    ASSERT_TRUE(
        JsonStringToMessage(R"({"tapiAppInfo":{"os":"windows","osVersion":"11"}})", &other, options)
            .ok());
    EXPECT_FALSE(MessageDifferencer::Equals(other, expected));
}

TEST(AppInfoJson, RefusedInputAndPrintedForms) {
    AppInfo parsed;
    // Unknown fields are refused unless asked to ignore them; wrong value types always are.
    EXPECT_FALSE(
        JsonStringToMessage(R"({"tapiAppInfo":{"os":"windows"},"extra":1})", &parsed).ok());
    JsonParseOptions lenient;
    lenient.ignore_unknown_fields = true;
    // Ignoring unknown fields does not relax type checks: a number for the string os, or a
    // top-level array, still fails.
    EXPECT_FALSE(JsonStringToMessage(R"({"tapiAppInfo":{"os":5}})", &parsed, lenient).ok());
    EXPECT_FALSE(JsonStringToMessage(R"(["tapiAppInfo"])", &parsed, lenient).ok());

    const AppInfo info = TapiAppInfo("windows", "10.0");
    std::string camel;
    // Default print options use the camel-case JSON names; preserve_proto_field_names switches to
    // the schema's snake-case names.
    ASSERT_TRUE(MessageToJsonString(info, &camel).ok());
    EXPECT_EQ(camel, R"({"tapiAppInfo":{"os":"windows","osVersion":"10.0"}})");
    JsonPrintOptions snakeOptions;
    snakeOptions.preserve_proto_field_names = true;
    std::string snake;
    ASSERT_TRUE(MessageToJsonString(info, &snake, snakeOptions).ok());
    EXPECT_EQ(snake, R"({"tapi_app_info":{"os":"windows","os_version":"10.0"}})");
}

}  // namespace
}  // namespace korvex::test
