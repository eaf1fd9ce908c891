// The asynchronous request types: one number and one TAPI function name per type.
#pragma once

#include <cstdint>
#include <span>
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

// Which request id a request of a type carries.
enum class RequestIdRule {
    kTapi,              // TAPI's asynchronous request id
    kTapiOrInternal,    // TAPI's, or 0 when the framework makes the request for itself
    kTapiOrAgentProxy,  // TAPI's, or the agent proxy's request handle for the proxy's requests
    kNone,              // always 0: TAPI is answered at once and never hears of the completion
};

// One row of the request-type table: the number, the TAPI function's name, the id rule.
struct RequestTypeInfo {
    RequestType type;
    std::u16string_view name;
    RequestIdRule idRule;
};

// The 47 rows, in type order.
std::span<const RequestTypeInfo> AllRequestTypes();
// The row of a type; null for a number that is no request type.
const RequestTypeInfo* FindRequestTypeInfo(RequestType type);
