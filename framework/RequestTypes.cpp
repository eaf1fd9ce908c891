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
