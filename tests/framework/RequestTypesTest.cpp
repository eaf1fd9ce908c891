// The request-type table against the published list of the 47 request types: number, TAPI
// function name and which request id each carries.
#include "framework/RequestTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This mirrors RequestIdRule, so the expected table is written without the code's enum.
// kTapiOrProxy stands for kTapiOrAgentProxy.
enum class Id { kTapi, kTapiOrInternal, kTapiOrProxy, kNone };

// One expected entry: the type's number, its TAPI function name and the request id it carries.
struct Row {
    int number;
    const char16_t* name;
    Id id;
};

// Written out from the list of request types, not from the code.
constexpr Row kExpected[] = {
    {1, u"lineAccept", Id::kTapi},
    {2, u"lineAddToConference", Id::kTapi},
    {3, u"lineAnswer", Id::kTapi},
    {4, u"lineBlindTransfer", Id::kTapi},
    {5, u"lineCompleteCall", Id::kTapi},
    {6, u"lineCompleteTransfer", Id::kTapi},
    {7, u"lineDial", Id::kTapi},
    {8, u"lineDropCall", Id::kTapiOrInternal},
    {9, u"lineForward", Id::kTapi},
    {10, u"lineHold", Id::kTapi},
    {11, u"lineMakeCall", Id::kTapi},
    {12, u"linePark", Id::kTapi},
    {13, u"linePickup", Id::kTapi},
    {14, u"lineRedirect", Id::kTapi},
    {15, u"lineRemoveFromConference", Id::kTapi},
    {16, u"lineSecureCall", Id::kTapi},
    {17, u"lineSendUserInfo", Id::kTapi},
    {18, u"lineSetCallParams", Id::kTapi},
    {19, u"lineSetTerminal", Id::kTapi},
    {20, u"lineSetupConference", Id::kTapi},
    {21, u"lineSetupTransfer", Id::kTapi},
    {22, u"lineSwapHold", Id::kTapi},
    {23, u"lineUncompleteCall", Id::kTapi},
    {24, u"lineUnhold", Id::kTapi},
    {25, u"lineUnpark", Id::kTapi},
    {26, u"lineSetMediaControl", Id::kNone},
    {27, u"linePrepareAddToConference", Id::kTapi},
    {28, u"lineGenerateDigits", Id::kNone},
    {29, u"lineGenerateTone", Id::kNone},
    {30, u"lineReleaseUserInfo", Id::kTapi},
    {31, u"lineSetCallData", Id::kTapi},
    {32, u"lineSetQualityOfService", Id::kTapi},
    {33, u"lineSetCallTreatment", Id::kTapi},
    {34, u"lineSetLineDevStatus", Id::kTapi},
    {35, u"phoneSetButtonInfo", Id::kTapi},
    {36, u"phoneSetDisplay", Id::kTapi},
    {37, u"phoneSetGain", Id::kTapi},
    {38, u"phoneSetHookswitch", Id::kTapi},
    {39, u"phoneSetLampInfo", Id::kTapi},
    {40, u"phoneSetRing", Id::kTapi},
    {41, u"phoneSetVolume", Id::kTapi},
    {42, u"phoneSetPhoneData", Id::kTapi},
    {43, u"phoneGetPhoneData", Id::kNone},
    {44, u"lineSetAgentGroup", Id::kTapiOrProxy},
    {45, u"lineSetAgentState", Id::kTapiOrProxy},
    {46, u"lineSetAgentActivity", Id::kTapiOrProxy},
    {47, u"lineSetAgentSpecific", Id::kTapiOrProxy},
};

// This maps the code's rule onto the test's own enum, so the comparison with the table goes value
// by value.
Id IdOf(RequestIdRule rule) {
    switch (rule) {
        case RequestIdRule::kTapi:
            return Id::kTapi;
        case RequestIdRule::kTapiOrInternal:
            return Id::kTapiOrInternal;
        case RequestIdRule::kTapiOrAgentProxy:
            return Id::kTapiOrProxy;
        case RequestIdRule::kNone:
            return Id::kNone;
    }
    // An enum class can hold a value outside its named cases, so the switch alone does not return
    // on every path.
    return Id::kNone;
}

// Equal sizes mean the code has no type beyond the 47 listed. Each row is then looked up by its
// number, and its name is checked both through the info record and through RequestTypeName.
TEST(RequestTypesTest, EveryTypeHasItsNumberNameAndIdRule) {
    ASSERT_EQ(AllRequestTypes().size(), std::size(kExpected));
    for (const Row& row : kExpected) {
        SCOPED_TRACE(testing::Message() << "type " << row.number);
        const auto type = static_cast<RequestType>(row.number);
        const RequestTypeInfo* info = FindRequestTypeInfo(type);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(static_cast<int>(info->type), row.number);
        EXPECT_EQ(std::u16string(info->name), std::u16string(row.name));
        EXPECT_EQ(RequestTypeName(type), std::u16string_view(row.name));
        EXPECT_EQ(IdOf(info->idRule), row.id);
        // A type is asynchronous only when it carries an id. Row 26, lineSetMediaControl, has
        // Id::kNone and must report false, while row 10, lineHold, must report true.
        EXPECT_EQ(RequestTypeIsAsynchronous(type), row.id != Id::kNone);
    }
}

// 0 and 48 border the table, and -1 and 0xFFFF lie far outside it. Each must give no info, an
// empty name and a synchronous answer, not a lookup past the table.
TEST(RequestTypesTest, NumbersOutsideTheTableAreNoType) {
    for (int number : {0, 48, -1, 0xFFFF}) {
        SCOPED_TRACE(number);
        const auto type = static_cast<RequestType>(number);
        EXPECT_EQ(FindRequestTypeInfo(type), nullptr);
        EXPECT_TRUE(RequestTypeName(type).empty());
        EXPECT_FALSE(RequestTypeIsAsynchronous(type));
    }
}

}  // namespace
