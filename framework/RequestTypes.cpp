/*
 * Keeps one constant table that pairs each request type with its UTF-16 API name and its
 * request-id rule, and answers lookups against it. The table is stored in type order, and a
 * compile-time check enforces that order, so a type's value can be turned straight into an array
 * index with no search. FindRequestTypeInfo does that bounds-checked indexing. The name and
 * asynchronous queries call it and fall back to an empty or false answer for values outside the
 * range.
 */
#include "framework/RequestTypes.h"

#include <array>

namespace {

// The one table of request types, in type order: entry i is type i + 1.
constexpr std::array<RequestTypeInfo, kLastRequestType> kRequestTypes = {{
    {RequestType::kAccept, u"lineAccept", RequestIdRule::kTapi},
    {RequestType::kAddToConference, u"lineAddToConference", RequestIdRule::kTapi},
    {RequestType::kAnswer, u"lineAnswer", RequestIdRule::kTapi},
    {RequestType::kBlindTransfer, u"lineBlindTransfer", RequestIdRule::kTapi},
    {RequestType::kCompleteCall, u"lineCompleteCall", RequestIdRule::kTapi},
    {RequestType::kCompleteTransfer, u"lineCompleteTransfer", RequestIdRule::kTapi},
    {RequestType::kDial, u"lineDial", RequestIdRule::kTapi},
    {RequestType::kDropCall, u"lineDropCall", RequestIdRule::kTapiOrInternal},
    {RequestType::kForward, u"lineForward", RequestIdRule::kTapi},
    {RequestType::kHold, u"lineHold", RequestIdRule::kTapi},
    {RequestType::kMakeCall, u"lineMakeCall", RequestIdRule::kTapi},
    {RequestType::kPark, u"linePark", RequestIdRule::kTapi},
    {RequestType::kPickup, u"linePickup", RequestIdRule::kTapi},
    {RequestType::kRedirect, u"lineRedirect", RequestIdRule::kTapi},
    {RequestType::kRemoveFromConference, u"lineRemoveFromConference", RequestIdRule::kTapi},
    {RequestType::kSecureCall, u"lineSecureCall", RequestIdRule::kTapi},
    {RequestType::kSendUserInfo, u"lineSendUserInfo", RequestIdRule::kTapi},
    {RequestType::kSetCallParams, u"lineSetCallParams", RequestIdRule::kTapi},
    {RequestType::kSetTerminal, u"lineSetTerminal", RequestIdRule::kTapi},
    {RequestType::kSetupConference, u"lineSetupConference", RequestIdRule::kTapi},
    {RequestType::kSetupTransfer, u"lineSetupTransfer", RequestIdRule::kTapi},
    {RequestType::kSwapHold, u"lineSwapHold", RequestIdRule::kTapi},
    {RequestType::kUncompleteCall, u"lineUncompleteCall", RequestIdRule::kTapi},
    {RequestType::kUnhold, u"lineUnhold", RequestIdRule::kTapi},
    {RequestType::kUnpark, u"lineUnpark", RequestIdRule::kTapi},
    {RequestType::kSetMediaControl, u"lineSetMediaControl", RequestIdRule::kNone},
    {RequestType::kPrepareAddToConference, u"linePrepareAddToConference", RequestIdRule::kTapi},
    {RequestType::kGenerateDigits, u"lineGenerateDigits", RequestIdRule::kNone},
    {RequestType::kGenerateTone, u"lineGenerateTone", RequestIdRule::kNone},
    {RequestType::kReleaseUserInfo, u"lineReleaseUserInfo", RequestIdRule::kTapi},
    {RequestType::kSetCallData, u"lineSetCallData", RequestIdRule::kTapi},
    {RequestType::kSetQualityOfService, u"lineSetQualityOfService", RequestIdRule::kTapi},
    {RequestType::kSetCallTreatment, u"lineSetCallTreatment", RequestIdRule::kTapi},
    {RequestType::kSetLineDevStatus, u"lineSetLineDevStatus", RequestIdRule::kTapi},
    {RequestType::kSetButtonInfo, u"phoneSetButtonInfo", RequestIdRule::kTapi},
    {RequestType::kSetDisplay, u"phoneSetDisplay", RequestIdRule::kTapi},
    {RequestType::kSetGain, u"phoneSetGain", RequestIdRule::kTapi},
    {RequestType::kSetHookswitch, u"phoneSetHookswitch", RequestIdRule::kTapi},
    {RequestType::kSetLampInfo, u"phoneSetLampInfo", RequestIdRule::kTapi},
    {RequestType::kSetRing, u"phoneSetRing", RequestIdRule::kTapi},
    {RequestType::kSetVolume, u"phoneSetVolume", RequestIdRule::kTapi},
    {RequestType::kSetPhoneData, u"phoneSetPhoneData", RequestIdRule::kTapi},
    {RequestType::kGetPhoneData, u"phoneGetPhoneData", RequestIdRule::kNone},
    {RequestType::kSetAgentGroup, u"lineSetAgentGroup", RequestIdRule::kTapiOrAgentProxy},
    {RequestType::kSetAgentState, u"lineSetAgentState", RequestIdRule::kTapiOrAgentProxy},
    {RequestType::kSetAgentActivity, u"lineSetAgentActivity", RequestIdRule::kTapiOrAgentProxy},
    {RequestType::kAgentSpecific, u"lineSetAgentSpecific", RequestIdRule::kTapiOrAgentProxy},
}};

// Runs at compile time, so an entry added, removed or reordered out of sequence stops the build
// instead of making lookups return the wrong entry.
static_assert([] {
    for (std::size_t i = 0; i < kRequestTypes.size(); ++i) {
        // For example, kDial sits at index 6, so its enum value must be 7 for this check to pass.
        if (static_cast<std::size_t>(kRequestTypes[i].type) != i + 1) return false;
    }
    return true;
}());

}  // namespace

// The span views a namespace-scope constexpr array with static storage, so it stays valid for the
// whole program and callers can keep it.
std::span<const RequestTypeInfo> AllRequestTypes() { return kRequestTypes; }

const RequestTypeInfo* FindRequestTypeInfo(RequestType type) {
    const auto number = static_cast<std::int32_t>(type);
    // A value outside kFirstRequestType..kLastRequestType, such as a cast from a bad integer,
    // gives nullptr rather than an index past the table.
    if (number < kFirstRequestType || number > kLastRequestType) return nullptr;
    // Relies on the order proven by the static_assert: the type's value minus the first type's
    // value is its position in the table.
    return &kRequestTypes[static_cast<std::size_t>(number - kFirstRequestType)];
}

std::u16string_view RequestTypeName(RequestType type) {
    const RequestTypeInfo* info = FindRequestTypeInfo(type);
    // An unknown type yields an empty view, so callers cannot tell it apart from a blank name
    // without checking FindRequestTypeInfo themselves.
    return info != nullptr ? info->name : std::u16string_view();
}

bool RequestTypeIsAsynchronous(RequestType type) {
    const RequestTypeInfo* info = FindRequestTypeInfo(type);
    // A type counts as asynchronous when its rule is anything but kNone. For example, kDropCall
    // (kTapiOrInternal) gives true, kGenerateDigits (kNone) gives false, and an out-of-range value
    // also gives false.
    return info != nullptr && info->idRule != RequestIdRule::kNone;
}
