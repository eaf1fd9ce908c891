#include "framework/RequestTypes.h"

#include <array>

namespace {

// Indexed by type number; entry 0 stands for no type.
constexpr std::array<std::u16string_view, kLastRequestType + 1> kNames = {
    u"",
    u"lineAccept",
    u"lineAddToConference",
    u"lineAnswer",
    u"lineBlindTransfer",
    u"lineCompleteCall",
    u"lineCompleteTransfer",
    u"lineDial",
    u"lineDropCall",
    u"lineForward",
    u"lineHold",
    u"lineMakeCall",
    u"linePark",
    u"linePickup",
    u"lineRedirect",
    u"lineRemoveFromConference",
    u"lineSecureCall",
    u"lineSendUserInfo",
    u"lineSetCallParams",
    u"lineSetTerminal",
    u"lineSetupConference",
    u"lineSetupTransfer",
    u"lineSwapHold",
    u"lineUncompleteCall",
    u"lineUnhold",
    u"lineUnpark",
    u"lineSetMediaControl",
    u"linePrepareAddToConference",
    u"lineGenerateDigits",
    u"lineGenerateTone",
    u"lineReleaseUserInfo",
    u"lineSetCallData",
    u"lineSetQualityOfService",
    u"lineSetCallTreatment",
    u"lineSetLineDevStatus",
    u"phoneSetButtonInfo",
    u"phoneSetDisplay",
    u"phoneSetGain",
    u"phoneSetHookswitch",
    u"phoneSetLampInfo",
    u"phoneSetRing",
    u"phoneSetVolume",
    u"phoneSetPhoneData",
    u"phoneGetPhoneData",
    u"lineSetAgentGroup",
    u"lineSetAgentState",
    u"lineSetAgentActivity",
    u"lineSetAgentSpecific",
};

}  // namespace

std::u16string_view RequestTypeName(RequestType type) {
    const auto number = static_cast<std::int32_t>(type);
    if (number < kFirstRequestType || number > kLastRequestType) return {};
    return kNames[static_cast<std::size_t>(number)];
}

bool RequestTypeIsAsynchronous(RequestType type) {
    switch (type) {
        case RequestType::kSetMediaControl:
        case RequestType::kGenerateDigits:
        case RequestType::kGenerateTone:
        case RequestType::kGetPhoneData:
            return false;
        case RequestType::kAccept:
        case RequestType::kAddToConference:
        case RequestType::kAnswer:
        case RequestType::kBlindTransfer:
        case RequestType::kCompleteCall:
        case RequestType::kCompleteTransfer:
        case RequestType::kDial:
        case RequestType::kDropCall:
        case RequestType::kForward:
        case RequestType::kHold:
        case RequestType::kMakeCall:
        case RequestType::kPark:
        case RequestType::kPickup:
        case RequestType::kRedirect:
        case RequestType::kRemoveFromConference:
        case RequestType::kSecureCall:
        case RequestType::kSendUserInfo:
        case RequestType::kSetCallParams:
        case RequestType::kSetTerminal:
        case RequestType::kSetupConference:
        case RequestType::kSetupTransfer:
        case RequestType::kSwapHold:
        case RequestType::kUncompleteCall:
        case RequestType::kUnhold:
        case RequestType::kUnpark:
        case RequestType::kPrepareAddToConference:
        case RequestType::kReleaseUserInfo:
        case RequestType::kSetCallData:
        case RequestType::kSetQualityOfService:
        case RequestType::kSetCallTreatment:
        case RequestType::kSetLineDevStatus:
        case RequestType::kSetButtonInfo:
        case RequestType::kSetDisplay:
        case RequestType::kSetGain:
        case RequestType::kSetHookswitch:
        case RequestType::kSetLampInfo:
        case RequestType::kSetRing:
        case RequestType::kSetVolume:
        case RequestType::kSetPhoneData:
        case RequestType::kSetAgentGroup:
        case RequestType::kSetAgentState:
        case RequestType::kSetAgentActivity:
        case RequestType::kAgentSpecific:
            return true;
    }
    return false;  // a number that is no request type
}
