// The 24 schema files as a whole: packages, imports, and how many messages, enums, fields
// and enum values each declares, so that a dropped, doubled or misplaced row shows up.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message.pb.h"
#include "tests/protocol/SchemaTestSupport.h"

namespace korvex::test {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FileDescriptor;

// One expected row per schema file: the file name as the pool registers it, its package, and the
// names of the files it imports.
struct FileImports {
    const char* file;
    const char* package;
    std::vector<std::string> imports;  // in order of declaration
};

// Rows follow no import order; each is looked up by name, so their order does not matter, but the
// import lists must match the declaration order within each file exactly, since they are compared
// as vectors.
const std::vector<FileImports> kFileImports = {
    {"base.proto", "kx.proto.base", {}},
    {"api.proto", "kx.proto.api", {"legacy.proto", "call.proto"}},
    {"auth.proto", "kx.proto.auth", {"api.proto"}},
    {"login.proto", "kx.proto.login", {"api.proto"}},
    {"session.proto", "kx.proto.session", {"google/protobuf/timestamp.proto", "api.proto"}},
    {"user.proto",
     "kx.proto.user",
     {"google/protobuf/timestamp.proto", "google/protobuf/wrappers.proto", "chat.proto"}},
    {"legacy.proto",
     "kx.proto.legacy",
     {"google/protobuf/timestamp.proto", "google/protobuf/wrappers.proto", "call.proto"}},
    {"telephony.proto",
     "kx.proto.telephony",
     {"google/protobuf/timestamp.proto", "google/protobuf/field_mask.proto"}},
    {"call.proto", "kx.proto.call", {"chat.proto"}},
    {"device.proto", "kx.proto.device", {}},
    {"sip.proto", "kx.proto.sip", {}},
    {"rtc.proto",
     "kx.proto.rtc",
     {"google/protobuf/timestamp.proto", "google/protobuf/wrappers.proto"}},
    {"chat.proto",
     "kx.proto.chat",
     {"google/protobuf/timestamp.proto", "google/protobuf/field_mask.proto"}},
    {"contact.proto",
     "kx.proto.contact",
     {"google/protobuf/timestamp.proto", "google/protobuf/wrappers.proto", "chat.proto",
      "profile.proto"}},
    {"profile.proto",
     "kx.proto.profile",
     {"google/protobuf/timestamp.proto", "google/protobuf/wrappers.proto"}},
    {"team.proto",
     "kx.proto.team",
     {"call.proto", "google/protobuf/timestamp.proto", "google/protobuf/field_mask.proto"}},
    {"event.proto",
     "kx.proto.event",
     {"google/protobuf/timestamp.proto", "chat.proto", "contact.proto", "asset.proto", "call.proto",
      "team.proto", "telephony.proto", "whatsapp.proto"}},
    {"asset.proto", "kx.proto.asset", {}},
    {"guest.proto",
     "kx.proto.guest",
     {"api.proto", "asset.proto", "base.proto", "chat.proto", "contact.proto", "event.proto",
      "rtc.proto"}},
    {"push.proto",
     "kx.proto.push",
     {"call.proto", "google/protobuf/timestamp.proto", "event.proto", "rtc.proto"}},
    {"whatsapp.proto",
     "kx.proto.whatsapp",
     {"google/protobuf/timestamp.proto", "chat.proto", "asset.proto"}},
    {"http.proto", "kx.proto.http", {}},
    {"logging.proto", "kx.proto.logging", {"google/protobuf/timestamp.proto"}},
    {"message.proto",
     "kx.proto.message",
     {"api.proto", "asset.proto", "base.proto", "call.proto", "chat.proto", "contact.proto",
      "device.proto", "event.proto", "http.proto", "legacy.proto", "logging.proto", "profile.proto",
      "rtc.proto", "session.proto", "sip.proto", "team.proto", "telephony.proto", "user.proto"}},
};

// Tallies of declarations in one file or across all files; messages, enums, fields and enumValues
// follow the order of the brace rows below, while deprecatedFields is left at zero there and only
// totalled.
struct Counts {
    int messages = 0;  // nested messages included
    int enums = 0;     // nested enums included
    int fields = 0;
    int enumValues = 0;
    int deprecatedFields = 0;
};

// Counts the enum itself and all its values, whether the enum sits at file level or inside a
// message.
void AddEnum(const EnumDescriptor& type, Counts& counts) {
    ++counts.enums;
    counts.enumValues += type.value_count();
}

// Walks one message and recurses into its nested messages, so a message two levels deep adds its
// fields and enums to the same tally as the top-level one.
void AddMessage(const Descriptor& type, Counts& counts) {
    ++counts.messages;
    counts.fields += type.field_count();
    // Every field of every message, nested ones included, is checked for the deprecated option,
    // which is how the total of five below is reached.
    for (int i = 0; i < type.field_count(); ++i) {
        if (type.field(i)->options().deprecated()) {
            ++counts.deprecatedFields;
        }
    }
    for (int i = 0; i < type.enum_type_count(); ++i) {
        AddEnum(*type.enum_type(i), counts);
    }
    for (int i = 0; i < type.nested_type_count(); ++i) {
        AddMessage(*type.nested_type(i), counts);
    }
}

// Starts from the file's top-level messages and enums; nested declarations are reached only
// through AddMessage's recursion, so each one is counted once.
Counts CountFile(const FileDescriptor& file) {
    Counts counts;
    for (int i = 0; i < file.message_type_count(); ++i) {
        AddMessage(*file.message_type(i), counts);
    }
    for (int i = 0; i < file.enum_type_count(); ++i) {
        AddEnum(*file.enum_type(i), counts);
    }
    return counts;
}

TEST(SchemaFiles, PackagesAndImportsAreAsDeclared) {
    // Checked first so that a dropped or doubled row fails here rather than passing silently in
    // the loop.
    ASSERT_EQ(kFileImports.size(), 24u);
    for (const FileImports& expected : kFileImports) {
        SCOPED_TRACE(expected.file);
        // The lookup needs the exact registered name, so "base.proto" must not carry a directory.
        const FileDescriptor* file = GeneratedPool().FindFileByName(expected.file);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->package(), expected.package);
        EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
        std::vector<std::string> imports;
        for (int i = 0; i < file->dependency_count(); ++i) {
            // dependency(i) comes back in the order of the file's import lines, and well-known
            // imports come back under their full path, as in "google/protobuf/timestamp.proto".
            imports.push_back(file->dependency(i)->name());
        }
        EXPECT_EQ(imports, expected.imports);
        // No options, no services, no extensions.
        EXPECT_EQ(file->options().ByteSizeLong(), 0u);
        EXPECT_EQ(file->service_count(), 0);
        EXPECT_EQ(file->extension_count(), 0);
    }
}

TEST(SchemaFiles, DeclarationCountsMatchTheTables) {
    struct Row {
        const char* file;
        Counts counts;
    };
    // Each brace row fills messages, enums, fields and enumValues in that order; base.proto {2, 1,
    // 2, 29} means two messages, one enum, two fields and twenty-nine enum values.
    const Row rows[] = {
        {"base.proto", {2, 1, 2, 29}},      {"api.proto", {19, 1, 46, 5}},
        {"auth.proto", {4, 2, 13, 9}},      {"login.proto", {4, 2, 14, 10}},
        {"session.proto", {2, 0, 9, 0}},    {"user.proto", {8, 1, 5, 3}},
        {"legacy.proto", {84, 3, 344, 14}}, {"telephony.proto", {20, 2, 40, 6}},
        {"call.proto", {16, 13, 47, 62}},   {"device.proto", {2, 0, 1, 0}},
        {"sip.proto", {1, 0, 1, 0}},        {"rtc.proto", {24, 1, 45, 4}},
        {"chat.proto", {33, 4, 59, 12}},    {"contact.proto", {36, 5, 89, 22}},
        {"profile.proto", {29, 3, 67, 47}}, {"team.proto", {14, 0, 32, 0}},
        {"event.proto", {10, 1, 32, 4}},    {"asset.proto", {12, 0, 20, 0}},
        {"guest.proto", {6, 0, 52, 0}},     {"push.proto", {2, 0, 16, 0}},
        {"whatsapp.proto", {1, 0, 6, 0}},   {"http.proto", {3, 1, 10, 5}},
        {"logging.proto", {2, 1, 5, 5}},    {"message.proto", {2, 0, 201, 0}},
    };
    // Separate from the rows because the per-file rows carry no deprecated count; only the total
    // is checked.
    Counts total;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const FileDescriptor* file = GeneratedPool().FindFileByName(row.file);
        ASSERT_NE(file, nullptr);
        const Counts counts = CountFile(*file);
        EXPECT_EQ(counts.messages, row.counts.messages);
        EXPECT_EQ(counts.enums, row.counts.enums);
        EXPECT_EQ(counts.fields, row.counts.fields);
        EXPECT_EQ(counts.enumValues, row.counts.enumValues);
        total.messages += counts.messages;
        total.enums += counts.enums;
        total.fields += counts.fields;
        total.enumValues += counts.enumValues;
        total.deprecatedFields += counts.deprecatedFields;
    }
    // These are the column sums of the rows, for example messages 2 + 19 + 4 + … + 2 = 336 and
    // fields 2 + 46 + … + 201 = 1156, so changing a row means changing its total too.
    EXPECT_EQ(total.messages, 336);
    EXPECT_EQ(total.enums, 41);
    EXPECT_EQ(total.fields, 1156);
    EXPECT_EQ(total.enumValues, 237);
    // Faxdevice.email, NewJobInfo.notify, JournalAnnotation.handled,
    // Contact.UserContact.user_state and UpdateUserContactRequest.state.
    EXPECT_EQ(total.deprecatedFields, 5);
}

// Complements the total above: the count could still be five with a different set of fields, so
// each named field is looked up by its full name.
TEST(SchemaFiles, DeprecatedFieldsAreTheFiveNamedOnes) {
    const char* const names[] = {
        "kx.proto.legacy.Faxdevice.email",
        "kx.proto.legacy.NewJobInfo.notify",
        "kx.proto.call.JournalAnnotation.handled",
        "kx.proto.contact.Contact.UserContact.user_state",
        "kx.proto.contact.UpdateUserContactRequest.state",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto* field = GeneratedPool().FindFieldByName(name);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->options().deprecated());
    }
}

// Facts the schema descriptions state in words, apart from their tables.
TEST(SchemaFiles, StatedDetailsHold) {
    const auto& pool = GeneratedPool();

    const EnumDescriptor* reachability =
        pool.FindEnumTypeByName("kx.proto.login.FinishMobilePairingResponse.Reachability");
    ASSERT_NE(reachability, nullptr);
    // Both checks are needed: IsReservedNumber shows the number is reserved, and the null lookup
    // shows no value was declared with it anyway.
    for (int number : {2, 3, 4}) {
        EXPECT_TRUE(reachability->IsReservedNumber(number)) << number;
        EXPECT_EQ(reachability->FindValueByNumber(number), nullptr) << number;
    }

    // Two distinct messages named DeletedUserContact.
    const Descriptor* inContact =
        pool.FindMessageTypeByName("kx.proto.contact.Contact.DeletedUserContact");
    const Descriptor* inDeleted =
        pool.FindMessageTypeByName("kx.proto.contact.DeletedContact.DeletedUserContact");
    ASSERT_NE(inContact, nullptr);
    ASSERT_NE(inDeleted, nullptr);
    // A pool holds one descriptor per full name, so unequal pointers show that the two nested
    // messages are separate types despite sharing a short name.
    EXPECT_NE(inContact, inDeleted);

    // The guest envelope is a message of its own with a signed id.
    const Descriptor* guestServer = pool.FindMessageTypeByName("kx.proto.guest.ServerMessage");
    ASSERT_NE(guestServer, nullptr);
    // Compared against the descriptor of the generated C++ type from message.pb.h, so the guest
    // envelope must be a different message, not an alias of it.
    EXPECT_NE(guestServer, kx::proto::message::ServerMessage::descriptor());
    EXPECT_EQ(TypeName(*guestServer->FindFieldByName("id")), "int64");
    EXPECT_EQ(TypeName(*pool.FindFieldByName("kx.proto.guest.GuestMessage.id")), "int64");

    const EnumDescriptor* method = pool.FindEnumTypeByName("kx.proto.http.Request.Method");
    ASSERT_NE(method, nullptr);
    // ASSERT ends the test on failure, so the next line never calls name() on a null value.
    ASSERT_NE(method->FindValueByNumber(4), nullptr);
    EXPECT_EQ(method->FindValueByNumber(4)->name(), "VERB_DELETE");

    for (const char* name : {"kx.proto.telephony.BlfSet.BlfSetPermission",
                             "kx.proto.telephony.BlfSet.KeyDefinition.KeyPermission"}) {
        SCOPED_TRACE(name);
        const EnumDescriptor* permission = pool.FindEnumTypeByName(name);
        ASSERT_NE(permission, nullptr);
        // value(0) is the first value in declaration order, and proto3 requires that first value
        // to be numbered zero; the name is checked as spelled.
        EXPECT_EQ(permission->value(0)->name(), "UKNOWN");
        EXPECT_EQ(permission->value(0)->number(), 0);
    }

    const EnumDescriptor* viaDetails = pool.FindEnumTypeByName("kx.proto.call.ViaDetails");
    ASSERT_NE(viaDetails, nullptr);
    std::vector<int> order;
    // value(i) walks declaration order, not number order, so the expected list has 7 before 4 and
    // 8 before 6.
    for (int i = 0; i < viaDetails->value_count(); ++i) {
        order.push_back(viaDetails->value(i)->number());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 7, 4, 5, 8, 6}));

    // Declaration order differs from number order in these messages.
    const auto declaredNumbers = [&](const char* message) {
        std::vector<int> numbers;
        const Descriptor* type = pool.FindMessageTypeByName(message);
        // Testing for null inside the loop condition makes an unknown message give an empty
        // vector, which then fails the comparison instead of crashing.
        for (int i = 0; type != nullptr && i < type->field_count(); ++i) {
            numbers.push_back(type->field(i)->number());
        }
        return numbers;
    };
    EXPECT_EQ(declaredNumbers("kx.proto.contact.ContactsChangedEvent"),
              (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(declaredNumbers("kx.proto.login.LoginResponse"), (std::vector<int>{1, 2, 4, 3}));
    const std::vector<int> channelEvent = declaredNumbers("kx.proto.legacy.ChannelEvent");
    // The size is asserted first so that end() - 3 stays inside the vector; 21 fields whose last
    // three are numbered 21, 19, 20.
    ASSERT_EQ(channelEvent.size(), 21u);
    EXPECT_EQ(std::vector<int>(channelEvent.end() - 3, channelEvent.end()),
              (std::vector<int>{21, 19, 20}));
    const std::vector<int> followMe = declaredNumbers("kx.proto.profile.Action.ChangeFollowMe");
    // Guards the two index reads below; only the first two declared numbers, 1 then 9, are
    // checked.
    ASSERT_GE(followMe.size(), 2u);
    EXPECT_EQ(followMe[0], 1);
    EXPECT_EQ(followMe[1], 9);

    // The four values the tables give by number only have names of their own.
    struct Unnamed {
        const char* enumName;
        int number;
    };
    for (const Unnamed& value :
         {Unnamed{"kx.proto.base.Failure.Reason", 2}, Unnamed{"kx.proto.base.Failure.Reason", 15},
          Unnamed{"kx.proto.api.ApiError.Outcome", 3},
          Unnamed{"kx.proto.login.LoginResponse.Outcome", 402}}) {
        // The trace reads, for example, "kx.proto.base.Failure.Reason 2".
        SCOPED_TRACE(value.enumName + std::string(" ") + std::to_string(value.number));
        const EnumDescriptor* type = pool.FindEnumTypeByName(value.enumName);
        ASSERT_NE(type, nullptr);
        // Only checks that some value has that number; its name is not compared.
        EXPECT_NE(type->FindValueByNumber(value.number), nullptr);
    }
}

}  // namespace
}  // namespace korvex::test
