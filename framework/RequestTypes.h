// The asynchronous request types: one number and one TAPI function name per type.
#pragma once

#include <cstdint>
#include <string_view>

// The type of a queued request (CTSPIRequest::GetRequestType). The numbers are what the
// request-handler tables of lines and phones are keyed by.
enum class RequestType : std::int32_t {
    kAccept = 1,
    kAddToConference = 2,
    kAnswer = 3,
    kBlindTransfer = 4,
    kCompleteCall = 5,
    kCompleteTransfer = 6,
    kDial = 7,
    kDropCall = 8,
    kForward = 9,
    kHold = 10,
    kMakeCall = 11,
    kPark = 12,
    kPickup = 13,
    kRedirect = 14,
    kRemoveFromConference = 15,
    kSecureCall = 16,
    kSendUserInfo = 17,
    kSetCallParams = 18,
    kSetTerminal = 19,
    kSetupConference = 20,
    kSetupTransfer = 21,
    kSwapHold = 22,
    kUncompleteCall = 23,
    kUnhold = 24,
    kUnpark = 25,
    kSetMediaControl = 26,
    kPrepareAddToConference = 27,
    kGenerateDigits = 28,
    kGenerateTone = 29,
    kReleaseUserInfo = 30,
    kSetCallData = 31,
    kSetQualityOfService = 32,
    kSetCallTreatment = 33,
    kSetLineDevStatus = 34,
    kSetButtonInfo = 35,
    kSetDisplay = 36,
    kSetGain = 37,
    kSetHookswitch = 38,
    kSetLampInfo = 39,
    kSetRing = 40,
    kSetVolume = 41,
    kSetPhoneData = 42,
    kGetPhoneData = 43,
    kSetAgentGroup = 44,
    kSetAgentState = 45,
    kSetAgentActivity = 46,
    kAgentSpecific = 47,
};

inline constexpr std::int32_t kFirstRequestType = 1;
inline constexpr std::int32_t kLastRequestType = 47;
// As a type to match (CTSPIConnection::CompleteMatchingRequests): every type.
inline constexpr std::int32_t kAnyRequestType = 0xFFFF;

// The TAPI function a request type stands for ("lineMakeCall", "phoneSetRing"); an empty text
// for a number that is no request type.
std::u16string_view RequestTypeName(RequestType type);

// Whether TAPI gave the request an asynchronous request id. lineSetMediaControl,
// lineGenerateDigits, lineGenerateTone and phoneGetPhoneData answer TAPI at once: their requests
// carry id 0 and TAPI never hears of their completion.
bool RequestTypeIsAsynchronous(RequestType type);
