// The request types: one class (or one instance of a shared shape) per asynchronous TAPI
// operation, each carrying a copy of what its handler needs from the TAPI call.
//
// Every payload is a deep copy: texts by value (a null text is an empty text), byte blocks as
// SIZEDDATA, dialable addresses as DIALADDRESS values, TAPI's self-sized structures as checked
// copies (CallParamsCopy, PhoneButtonInfoCopy) that the creator makes before it builds the
// request, so a request never points into TAPI's buffers once the TAPI call has returned.
//
// Calls named in a payload (other than the request's own call, which CTSPIRequest holds a
// reference on) are not referenced: their owners keep them alive. Lifetime and threading are
// CTSPIRequest's; the payload is set by the constructor and only read afterwards.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/AgentData.h"
#include "framework/CTSPIRequest.h"
#include "framework/CallParamsCopy.h"
#include "framework/DialableAddress.h"
#include "framework/ForwardList.h"
#include "framework/MediaControlInfo.h"
#include "framework/PhoneButtonInfoCopy.h"
#include "framework/RefPtr.h"
#include "framework/SizedData.h"
#include "tapi/TapiStructs.h"

class CTSPIAddressInfo;
class CTSPIConferenceCall;

// A text TAPI passed, as the request keeps it: a null text is an empty text.
std::u16string CopyText(const WCHAR* text);

// A call a request's payload names besides its own call (a consultation call, the call a
// conference is set up from). The request holds a reference on it for its whole life, so the
// pointer never dangles while the request's undo or a handler uses it; the partner rules of
// IsMatchingRequest may make the request forget it (Get gives null afterwards) while other
// threads read it.
class PayloadCall {
public:
    explicit PayloadCall(CTSPICallAppearance* call);
    ~PayloadCall();
    PayloadCall(const PayloadCall&) = delete;
    PayloadCall& operator=(const PayloadCall&) = delete;

    CTSPICallAppearance* Get() const { return current_.load(std::memory_order_acquire); }
    void Forget() { current_.store(nullptr, std::memory_order_release); }

private:
    CTSPICallAppearance* const referenced_;  // one reference held until destruction
    std::atomic<CTSPICallAppearance*> current_;
};

// Removes a call the request made when it never received a state (undo on failure): the call
// leaves its address, which takes it out of TAPI's view. Nothing for null.
void RemoveCallWithoutState(CTSPICallAppearance* call);

// ---- Shapes several types share -------------------------------------------------------------

// A request whose payload is nothing but its owners: lineHold, lineUnhold, lineSecureCall,
// lineReleaseUserInfo.
template <RequestType Type>
class RTNoPayload final : public CTSPIRequest {
public:
    RTNoPayload(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId)
        : CTSPIRequest(Type, connection, call, requestId) {}
};
using RTHold = RTNoPayload<RequestType::kHold>;
using RTUnhold = RTNoPayload<RequestType::kUnhold>;
using RTSecureCall = RTNoPayload<RequestType::kSecureCall>;
using RTReleaseUserInfo = RTNoPayload<RequestType::kReleaseUserInfo>;

// User-user information (none when its size is 0).
class RTUserUserInfo : public CTSPIRequest {
public:
    RTUserUserInfo(RequestType type, CTSPIConnection* connection, CTSPICallAppearance* call,
                   DRV_REQUESTID requestId, const void* userUserInfo, DWORD size)
        : CTSPIRequest(type, connection, call, requestId), userUserInfo_(userUserInfo, size) {}
    const SIZEDDATA& GetUserUserInfo() const { return userUserInfo_; }

private:
    const SIZEDDATA userUserInfo_;
};

// lineAccept, lineAnswer, lineSendUserInfo.
template <RequestType Type>
class RTUserUserInfoOf final : public RTUserUserInfo {
public:
    RTUserUserInfoOf(CTSPIConnection* connection, CTSPICallAppearance* call,
                     DRV_REQUESTID requestId, const void* userUserInfo, DWORD size)
        : RTUserUserInfo(Type, connection, call, requestId, userUserInfo, size) {}
};
using RTAccept = RTUserUserInfoOf<RequestType::kAccept>;
using RTAnswer = RTUserUserInfoOf<RequestType::kAnswer>;
using RTSendUserInfo = RTUserUserInfoOf<RequestType::kSendUserInfo>;

// lineDropCall: from TAPI with its request id and user-user information, or made by the
// framework itself (request id 0, no information; TAPI never hears of it).
class RTDropCall final : public RTUserUserInfo {
public:
    RTDropCall(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
               const void* userUserInfo, DWORD size)
        : RTUserUserInfo(RequestType::kDropCall, connection, call, requestId, userUserInfo,
                         size) {}
    RTDropCall(CTSPIConnection* connection, CTSPICallAppearance* call)
        : RTDropCall(connection, call, 0, nullptr, 0) {}
};

// A destination: the parsed addresses in the order given, and a country code.
class RTDialInfo : public CTSPIRequest {
public:
    RTDialInfo(RequestType type, CTSPIConnection* connection, CTSPICallAppearance* call,
               DRV_REQUESTID requestId, DialAddressList addresses, LONG countryCode)
        : CTSPIRequest(type, connection, call, requestId),
          addresses_(std::move(addresses)),
          countryCode_(countryCode) {}

    std::size_t GetCount() const { return addresses_.size(); }
    // The first address; null when there is none.
    const DIALADDRESS* GetDialableNumber() const {
        return addresses_.empty() ? nullptr : &addresses_.front();
    }
    const DialAddressList& GetAddresses() const { return addresses_; }
    LONG GetCountryCode() const { return countryCode_; }

private:
    const DialAddressList addresses_;
    const LONG countryCode_;
};

// lineBlindTransfer, lineDial, lineRedirect: a destination and nothing else.
template <RequestType Type>
class RTDestination final : public RTDialInfo {
public:
    RTDestination(CTSPIConnection* connection, CTSPICallAppearance* call,
                  DRV_REQUESTID requestId, DialAddressList addresses, LONG countryCode)
        : RTDialInfo(Type, connection, call, requestId, std::move(addresses), countryCode) {}
};
using RTBlindTransfer = RTDestination<RequestType::kBlindTransfer>;
using RTDial = RTDestination<RequestType::kDial>;
using RTRedirect = RTDestination<RequestType::kRedirect>;

// Requests whose payload is a few 32-bit values and byte blocks. `Fields` and `Blocks` are
// enums that name the values and the blocks in payload order and end with kCount; the values
// and blocks are given in that order and read back by name:
//   RTSetGain request(phone, id, {LINEHOOKSWITCHDEV..., 0x8000});
//   request.Get(GainField::kGain)
enum class NoBlocks { kCount };

// The values and blocks of such a request, read back by name.
template <typename Fields, typename Blocks>
class ValuesPayload {
public:
    static constexpr std::size_t kValueCount = static_cast<std::size_t>(Fields::kCount);
    static constexpr std::size_t kBlockCount = static_cast<std::size_t>(Blocks::kCount);

    ValuesPayload(const std::array<DWORD, kValueCount>& values,
                  std::array<SIZEDDATA, kBlockCount> blocks)
        : values_(values), blocks_(std::move(blocks)) {}

    DWORD Get(Fields field) const { return values_[static_cast<std::size_t>(field)]; }
    const SIZEDDATA& GetBlock(Blocks block) const {
        return blocks_[static_cast<std::size_t>(block)];
    }

private:
    const std::array<DWORD, kValueCount> values_;
    const std::array<SIZEDDATA, kBlockCount> blocks_;
};

template <RequestType Type, typename Fields, typename Blocks = NoBlocks>
class RTValues final : public CTSPIRequest, public ValuesPayload<Fields, Blocks> {
public:
    using Payload = ValuesPayload<Fields, Blocks>;
    // The argument types, named so that MakeRefPtr can forward them.
    using ValueArray = std::array<DWORD, Payload::kValueCount>;
    using BlockArray = std::array<SIZEDDATA, Payload::kBlockCount>;

    RTValues(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
             const std::array<DWORD, Payload::kValueCount>& values,
             std::array<SIZEDDATA, Payload::kBlockCount> blocks = {})
        : CTSPIRequest(Type, connection, call, requestId), Payload(values, std::move(blocks)) {}
};

// A request of one address rather than of a call (the agent requests): queued on the
// address's line with no call.
class RTAddressRequest : public CTSPIRequest {
public:
    RTAddressRequest(RequestType type, CTSPIConnection* line, CTSPIAddressInfo* address,
                     DRV_REQUESTID requestId)
        : CTSPIRequest(type, line, nullptr, requestId), address_(address) {}
    CTSPIAddressInfo* GetAddress() const { return address_; }
    // Whether requests of `type` are made as RTAddressRequest.
    static bool IsAddressRequestType(RequestType type) {
        return type >= RequestType::kSetAgentGroup && type <= RequestType::kAgentSpecific;
    }

private:
    CTSPIAddressInfo* const address_;  // not referenced: the line keeps its addresses
};

// An address request whose payload is a few values and byte blocks, as RTValues.
template <RequestType Type, typename Fields, typename Blocks = NoBlocks>
class RTAddressValues final : public RTAddressRequest, public ValuesPayload<Fields, Blocks> {
public:
    using Payload = ValuesPayload<Fields, Blocks>;
    // The argument types, named so that MakeRefPtr can forward them.
    using ValueArray = std::array<DWORD, Payload::kValueCount>;
    using BlockArray = std::array<SIZEDDATA, Payload::kBlockCount>;

    RTAddressValues(CTSPIConnection* line, CTSPIAddressInfo* address, DRV_REQUESTID requestId,
                    const std::array<DWORD, Payload::kValueCount>& values,
                    std::array<SIZEDDATA, Payload::kBlockCount> blocks = {})
        : RTAddressRequest(Type, line, address, requestId), Payload(values, std::move(blocks)) {}
};

enum class CallTreatmentField { kTreatment, kCount };
enum class LineDevStatusField { kStatusBits, kOn, kCount };
enum class DisplayField { kColumn, kRow, kCount };
enum class DisplayBlock { kText, kCount };
enum class GainField { kHookswitchDevice, kGain, kCount };
enum class HookswitchField { kHookswitchDevices, kHookswitchMode, kCount };
enum class LampField { kLampId, kLampMode, kCount };
enum class RingField { kRingMode, kVolume, kCount };
enum class VolumeField { kHookswitchDevice, kVolume, kCount };
enum class PhoneDataField { kDataId, kCount };
enum class PhoneDataBlock { kData, kCount };
enum class AgentStateField { kAgentState, kNextAgentState, kCount };
enum class AgentActivityField { kActivityId, kCount };
enum class AgentSpecificField { kExtensionIndex, kCount };
enum class AgentSpecificBlock { kParams, kCount };
enum class NoFields { kCount };
enum class CallDataBlock { kCallData, kCount };
enum class QualityOfServiceBlock { kSendingFlowspec, kReceivingFlowspec, kCount };

using RTSetCallTreatment = RTValues<RequestType::kSetCallTreatment, CallTreatmentField>;
using RTSetLineDevStatus = RTValues<RequestType::kSetLineDevStatus, LineDevStatusField>;
using RTSetCallData = RTValues<RequestType::kSetCallData, NoFields, CallDataBlock>;
using RTSetQualityOfService =
    RTValues<RequestType::kSetQualityOfService, NoFields, QualityOfServiceBlock>;
using RTSetDisplay = RTValues<RequestType::kSetDisplay, DisplayField, DisplayBlock>;
using RTSetGain = RTValues<RequestType::kSetGain, GainField>;
using RTSetHookswitch = RTValues<RequestType::kSetHookswitch, HookswitchField>;
using RTSetLampInfo = RTValues<RequestType::kSetLampInfo, LampField>;
using RTSetRing = RTValues<RequestType::kSetRing, RingField>;
using RTSetVolume = RTValues<RequestType::kSetVolume, VolumeField>;
using RTSetPhoneData = RTValues<RequestType::kSetPhoneData, PhoneDataField, PhoneDataBlock>;
using RTSetAgentState = RTAddressValues<RequestType::kSetAgentState, AgentStateField>;
using RTSetAgentActivity = RTAddressValues<RequestType::kSetAgentActivity, AgentActivityField>;
using RTAgentSpecific =
    RTAddressValues<RequestType::kAgentSpecific, AgentSpecificField, AgentSpecificBlock>;

// ---- Types of a shape of their own ------------------------------------------------------------

// lineMakeCall: the destination and the call parameters (a checked copy, or none).
class RTMakeCall final : public RTDialInfo {
public:
    RTMakeCall(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
               DialAddressList addresses, LONG countryCode, CallParamsCopy callParams)
        : RTDialInfo(RequestType::kMakeCall, connection, call, requestId, std::move(addresses),
                     countryCode),
          callParams_(std::move(callParams)) {}
    // The call goes when it never had a state.
    void OnFailure(LONG result) override;
    // Null when TAPI gave none.
    const LINECALLPARAMS* GetCallParameters() const {
        return callParams_.IsEmpty() ? nullptr : callParams_.Get();
    }

private:
    const CallParamsCopy callParams_;
};

// linePickup: the destination (country code 0) and the group id.
class RTPickup final : public RTDialInfo {
public:
    RTPickup(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
             DialAddressList addresses, const WCHAR* groupId)
        : RTDialInfo(RequestType::kPickup, connection, call, requestId, std::move(addresses), 0),
          groupId_(CopyText(groupId)) {}
    // The call goes when it never had a state.
    void OnFailure(LONG result) override;
    const std::u16string& GetGroupID() const { return groupId_; }

private:
    const std::u16string groupId_;
};

// lineUnpark: the address to unpark from (country code 0).
class RTUnpark final : public RTDialInfo {
public:
    RTUnpark(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
             DialAddressList addresses)
        : RTDialInfo(RequestType::kUnpark, connection, call, requestId, std::move(addresses), 0) {}
    // The call goes when it never had a state.
    void OnFailure(LONG result) override;
};

// lineAddToConference: the conference (also the request's call) and the call joining it.
class RTAddToConference : public CTSPIRequest {
public:
    RTAddToConference(CTSPIConnection* connection, CTSPIConferenceCall* conference,
                      CTSPICallAppearance* consultationCall, DRV_REQUESTID requestId);
    CTSPIConferenceCall* GetConferenceCall() const { return conference_; }
    CTSPICallAppearance* GetConsultationCall() const { return consultationCall_.Get(); }

protected:
    RTAddToConference(RequestType type, CTSPIConnection* connection,
                      CTSPIConferenceCall* conference, CTSPICallAppearance* consultationCall,
                      DRV_REQUESTID requestId);

private:
    CTSPIConferenceCall* const conference_;  // the request's own call
    const PayloadCall consultationCall_;
};

// linePrepareAddToConference: as lineAddToConference, with the consultation call's parameters.
class RTPrepareAddToConference final : public RTAddToConference {
public:
    RTPrepareAddToConference(CTSPIConnection* connection, CTSPIConferenceCall* conference,
                             CTSPICallAppearance* consultationCall, DRV_REQUESTID requestId,
                             CallParamsCopy callParams);
    const LINECALLPARAMS* GetCallParameters() const {
        return callParams_.IsEmpty() ? nullptr : callParams_.Get();
    }
    // The consultation call goes when it never had a state.
    void OnFailure(LONG result) override;

private:
    const CallParamsCopy callParams_;
};

// lineCompleteCall. The line keeps a copy of each one completed successfully.
class RTCompleteCall final : public CTSPIRequest {
public:
    RTCompleteCall(CTSPIConnection* connection, CTSPICallAppearance* call,
                   DRV_REQUESTID requestId, DWORD completionMode, DWORD messageId);
    // The copy the line keeps: same completion id (the one TAPI was given), mode and message.
    RTCompleteCall(const RTCompleteCall& other);
    RTCompleteCall& operator=(const RTCompleteCall&) = delete;

    // The id TAPI was given for this completion: drawn from a counter, never 0.
    DWORD GetCompletionID() const { return completionId_; }
    DWORD GetCompletionMode() const { return completionMode_; }
    DWORD GetMessageID() const { return messageId_; }

private:
    const DWORD completionId_;
    const DWORD completionMode_;
    const DWORD messageId_;
};

// lineCompleteTransfer.
class RTCompleteTransfer final : public CTSPIRequest {
public:
    RTCompleteTransfer(CTSPIConnection* connection, CTSPICallAppearance* call,
                       DRV_REQUESTID requestId, CTSPICallAppearance* consultationCall,
                       CTSPIConferenceCall* conference, DWORD transferMode);
    CTSPICallAppearance* GetConsultationCall() const { return consultationCall_.Get(); }
    // The conference made for a conference-mode transfer; null otherwise.
    CTSPIConferenceCall* GetConferenceCall() const { return conference_; }
    DWORD GetTransferMode() const { return transferMode_; }
    // The conference goes when it never had a state; the two calls leave it.
    void OnFailure(LONG result) override;

private:
    const PayloadCall consultationCall_;
    CTSPIConferenceCall* const conference_;
    const PayloadCall conferenceReference_;  // keeps conference_ alive
    const DWORD transferMode_;
};

// lineForward: the forwarding instructions (one reference held on each), the ring count, the
// consultation call and the call parameters.
class RTForward final : public CTSPIRequest {
public:
    RTForward(CTSPIConnection* connection, CTSPIAddressInfo* address, DRV_REQUESTID requestId,
              std::optional<ForwardEntryList> forwardList, DWORD ringCount,
              CTSPICallAppearance* consultationCall, CallParamsCopy callParams)
        : CTSPIRequest(RequestType::kForward, connection, nullptr, requestId),
          address_(address),
          forwardList_(std::move(forwardList)),
          ringCount_(ringCount),
          consultationCall_(consultationCall),
          callParams_(std::move(callParams)) {}
    CTSPIAddressInfo* GetAddressInfo() const { return address_; }
    // 0 without a list.
    std::size_t GetForwardingAddressCount() const {
        return forwardList_ ? forwardList_->size() : 0;
    }
    // Null for an index out of range or without a list.
    const FORWARDENTRY* GetForwardingInfo(std::size_t index) const {
        if (!forwardList_ || index >= forwardList_->size()) return nullptr;
        return (*forwardList_)[index].Get();
    }
    DWORD GetNoAnswerRingCount() const { return ringCount_; }
    CTSPICallAppearance* GetConsultationCall() const { return consultationCall_.Get(); }
    const LINECALLPARAMS* GetCallParameters() const {
        return callParams_.IsEmpty() ? nullptr : callParams_.Get();
    }
    // The consultation call goes when it never had a state.
    void OnFailure(LONG result) override;

private:
    CTSPIAddressInfo* const address_;
    const std::optional<ForwardEntryList> forwardList_;
    const DWORD ringCount_;
    const PayloadCall consultationCall_;
    const CallParamsCopy callParams_;
};

// linePark: the mode, the directed address, and TAPI's output buffer for the address a
// non-directed park returns.
class RTPark final : public CTSPIRequest {
public:
    RTPark(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
           DWORD parkMode, const WCHAR* directedAddress, VARSTRING* nonDirectedAddress)
        : CTSPIRequest(RequestType::kPark, connection, call, requestId),
          parkMode_(parkMode),
          directedAddress_(CopyText(directedAddress)),
          nonDirectedAddress_(nonDirectedAddress) {}
    DWORD GetParkMode() const { return parkMode_; }
    const std::u16string& GetDirectedAddress() const { return directedAddress_; }
    VARSTRING* GetNonDirectedAddress() const { return nonDirectedAddress_; }
    // What a handler of a non-directed park does before it completes the request: writes the
    // address the call was parked at into TAPI's VARSTRING (a Unicode text with its NUL), never
    // past its dwTotalSize; a VARSTRING too small for the text gets only the size it needs.
    // True when the text went in; false without a VARSTRING that holds its own fixed part.
    bool SetParkedAddress(std::u16string_view address) const;

private:
    const DWORD parkMode_;
    const std::u16string directedAddress_;
    VARSTRING* const nonDirectedAddress_;  // TAPI's, valid until the request completes
};

// lineRemoveFromConference: the request's call is the member leaving. The request holds a
// reference on the conference, so a completion that arrives after the conference went IDLE and
// TAPI closed it still reaches a live object.
class RTRemoveFromConference final : public CTSPIRequest {
public:
    RTRemoveFromConference(CTSPIConnection* connection, CTSPICallAppearance* member,
                           DRV_REQUESTID requestId, CTSPIConferenceCall* conference);
    CTSPIConferenceCall* GetConferenceCall() const { return conference_; }

private:
    CTSPIConferenceCall* const conference_;
    const PayloadCall conferenceReference_;  // keeps conference_ alive
};

// lineSetCallParams: the dial parameters are the caller's when given, else the call's current
// ones.
class RTSetCallParams final : public CTSPIRequest {
public:
    RTSetCallParams(CTSPIConnection* connection, CTSPICallAppearance* call,
                    DRV_REQUESTID requestId, DWORD bearerMode, DWORD minRate, DWORD maxRate,
                    const LINEDIALPARAMS* dialParams, const LINEDIALPARAMS& callsDialParams)
        : CTSPIRequest(RequestType::kSetCallParams, connection, call, requestId),
          bearerMode_(bearerMode),
          minRate_(minRate),
          maxRate_(maxRate),
          dialParams_(dialParams != nullptr ? *dialParams : callsDialParams) {}
    DWORD GetBearerMode() const { return bearerMode_; }
    DWORD GetMinRate() const { return minRate_; }
    DWORD GetMaxRate() const { return maxRate_; }
    const LINEDIALPARAMS& GetDialParams() const { return dialParams_; }

private:
    const DWORD bearerMode_;
    const DWORD minRate_;
    const DWORD maxRate_;
    const LINEDIALPARAMS dialParams_;
};

// lineSetTerminal.
class RTSetTerminal final : public CTSPIRequest {
public:
    RTSetTerminal(CTSPIConnection* line, CTSPIAddressInfo* address, CTSPICallAppearance* call,
                  DRV_REQUESTID requestId, DWORD terminalModes, DWORD terminalId, bool enable)
        : CTSPIRequest(RequestType::kSetTerminal, line, call, requestId),
          address_(address),
          terminalModes_(terminalModes),
          terminalId_(terminalId),
          enable_(enable) {}
    CTSPIAddressInfo* GetAddress() const { return address_; }
    DWORD GetTerminalModes() const { return terminalModes_; }
    DWORD GetTerminalID() const { return terminalId_; }
    bool Enable() const { return enable_; }

private:
    CTSPIAddressInfo* const address_;
    const DWORD terminalModes_;
    const DWORD terminalId_;
    const bool enable_;
};

// lineSetupConference: the conference (also the request's call), the consultation call, the
// existing call or null, the number of parties and the call parameters.
class RTSetupConference final : public CTSPIRequest {
public:
    RTSetupConference(CTSPIConnection* connection, CTSPIConferenceCall* conference,
                      DRV_REQUESTID requestId, CTSPICallAppearance* consultationCall,
                      CTSPICallAppearance* existingCall, DWORD partyCount,
                      CallParamsCopy callParams);
    CTSPIConferenceCall* GetConferenceCall() const { return conference_; }
    CTSPICallAppearance* GetConsultationCall() const { return consultationCall_.Get(); }
    CTSPICallAppearance* GetOriginalCall() const { return existingCall_.Get(); }
    DWORD GetPartyCount() const { return partyCount_; }
    const LINECALLPARAMS* GetCallParameters() const {
        return callParams_.IsEmpty() ? nullptr : callParams_.Get();
    }
    // The partner rule for the consultation call (CTSPIConnection::IsMatchingRequest).
    void ForgetConsultationCall() { consultationCall_.Forget(); }
    // The consultation call and a conference without a state go, a conference with one goes
    // IDLE; the existing call leaves the conference.
    void OnFailure(LONG result) override;

private:
    CTSPIConferenceCall* const conference_;  // the request's own call
    PayloadCall consultationCall_;
    const PayloadCall existingCall_;
    const DWORD partyCount_;
    const CallParamsCopy callParams_;
};

// lineSetupTransfer.
class RTSetupTransfer final : public CTSPIRequest {
public:
    RTSetupTransfer(CTSPIConnection* connection, CTSPICallAppearance* call,
                    DRV_REQUESTID requestId, CTSPICallAppearance* consultationCall,
                    CallParamsCopy callParams)
        : CTSPIRequest(RequestType::kSetupTransfer, connection, call, requestId),
          consultationCall_(consultationCall),
          callParams_(std::move(callParams)) {}
    CTSPICallAppearance* GetConsultationCall() const { return consultationCall_.Get(); }
    const LINECALLPARAMS* GetCallParameters() const {
        return callParams_.IsEmpty() ? nullptr : callParams_.Get();
    }
    // The partner rule for the consultation call (CTSPIConnection::IsMatchingRequest).
    void ForgetConsultationCall() { consultationCall_.Forget(); }
    // The consultation call goes when it never had a state.
    void OnFailure(LONG result) override;

private:
    PayloadCall consultationCall_;
    const CallParamsCopy callParams_;
};

// lineSwapHold: the held call to swap with, held by a reference of the request.
class RTSwapHold final : public CTSPIRequest {
public:
    RTSwapHold(CTSPIConnection* connection, CTSPICallAppearance* call, DRV_REQUESTID requestId,
               CTSPICallAppearance* heldCall)
        : CTSPIRequest(RequestType::kSwapHold, connection, call, requestId),
          heldCall_(heldCall) {}
    CTSPICallAppearance* GetHoldingCall() const { return heldCall_.Get(); }

private:
    const PayloadCall heldCall_;
};

// lineUncompleteCall: the kept lineCompleteCall to cancel, with a reference of the request's
// own, so it stays readable when another uncomplete of the same id removed it from the line.
class RTUncompleteCall final : public CTSPIRequest {
public:
    RTUncompleteCall(CTSPIConnection* line, DRV_REQUESTID requestId,
                     RefPtr<RTCompleteCall> keptRequest)
        : CTSPIRequest(RequestType::kUncompleteCall, line, nullptr, requestId),
          keptRequest_(std::move(keptRequest)) {}
    const RTCompleteCall* GetRequest() const { return keptRequest_.Get(); }

private:
    const RefPtr<RTCompleteCall> keptRequest_;
};

// lineSetMediaControl (request id 0): one reference held on the media-control record.
class RTSetMediaControl final : public CTSPIRequest {
public:
    RTSetMediaControl(CTSPIConnection* line, CTSPIAddressInfo* address,
                      CTSPICallAppearance* call, RefPtr<MediaControlInfo> mediaControl)
        : CTSPIRequest(RequestType::kSetMediaControl, line, call, 0),
          address_(address),
          mediaControl_(std::move(mediaControl)) {}
    CTSPIAddressInfo* GetAddress() const { return address_; }
    MediaControlInfo* GetMediaControlInfo() const { return mediaControl_.Get(); }

private:
    CTSPIAddressInfo* const address_;
    const RefPtr<MediaControlInfo> mediaControl_;
};

// lineGenerateDigits (request id 0; the outcome reaches TAPI as LINE_GENERATE).
class RTGenerateDigits final : public CTSPIRequest {
public:
    RTGenerateDigits(CTSPIConnection* connection, CTSPICallAppearance* call, DWORD endToEndId,
                     DWORD digitMode, const WCHAR* digits, DWORD duration)
        : CTSPIRequest(RequestType::kGenerateDigits, connection, call, 0),
          endToEndId_(endToEndId),
          digitMode_(digitMode),
          digits_(CopyText(digits)),
          duration_(duration) {}
    DWORD GetIdentifier() const { return endToEndId_; }
    DWORD GetDigitMode() const { return digitMode_; }
    const std::u16string& GetDigits() const { return digits_; }
    DWORD GetDuration() const { return duration_; }
    // TAPI hears LINE_GENERATE with LINEGENERATETERM_CANCEL.
    void OnFailure(LONG result) override;

private:
    const DWORD endToEndId_;
    const DWORD digitMode_;
    const std::u16string digits_;
    const DWORD duration_;
};

// lineGenerateTone (request id 0): custom tones copied entry by entry, none when not given.
class RTGenerateTone final : public CTSPIRequest {
public:
    RTGenerateTone(CTSPIConnection* connection, CTSPICallAppearance* call, DWORD endToEndId,
                   DWORD toneMode, DWORD duration, std::vector<LINEGENERATETONE> tones)
        : CTSPIRequest(RequestType::kGenerateTone, connection, call, 0),
          endToEndId_(endToEndId),
          toneMode_(toneMode),
          duration_(duration),
          tones_(std::move(tones)) {}
    // `toneCount` entries at `tones` (none for null), which the caller has checked.
    RTGenerateTone(CTSPIConnection* connection, CTSPICallAppearance* call, DWORD endToEndId,
                   DWORD toneMode, DWORD duration, const LINEGENERATETONE* tones,
                   DWORD toneCount)
        : RTGenerateTone(connection, call, endToEndId, toneMode, duration,
                         tones != nullptr
                             ? std::vector<LINEGENERATETONE>(tones, tones + toneCount)
                             : std::vector<LINEGENERATETONE>()) {}
    DWORD GetIdentifier() const { return endToEndId_; }
    DWORD GetToneMode() const { return toneMode_; }
    DWORD GetDuration() const { return duration_; }
    const std::vector<LINEGENERATETONE>& GetTones() const { return tones_; }
    // TAPI hears LINE_GENERATE with LINEGENERATETERM_CANCEL.
    void OnFailure(LONG result) override;

private:
    const DWORD endToEndId_;
    const DWORD toneMode_;
    const DWORD duration_;
    const std::vector<LINEGENERATETONE> tones_;
};

// phoneSetButtonInfo: the button or lamp id and a checked copy of the button information.
class RTSetButtonInfo final : public CTSPIRequest {
public:
    RTSetButtonInfo(CTSPIConnection* phone, DRV_REQUESTID requestId, DWORD buttonLampId,
                    PhoneButtonInfoCopy buttonInfo)
        : CTSPIRequest(RequestType::kSetButtonInfo, phone, nullptr, requestId),
          buttonLampId_(buttonLampId),
          buttonInfo_(std::move(buttonInfo)) {}
    DWORD GetButtonLampID() const { return buttonLampId_; }
    const PHONEBUTTONINFO* GetButtonInfo() const {
        return buttonInfo_.IsEmpty() ? nullptr : buttonInfo_.Get();
    }

private:
    const DWORD buttonLampId_;
    const PhoneButtonInfoCopy buttonInfo_;
};

// phoneGetPhoneData (request id 0): the data id and a buffer of the size TAPI asked for, which
// the handler fills. The buffer is the request's own, so a handler that finishes after the
// waiting caller gave up never writes into TAPI's memory; the caller copies it out once the
// request has completed.
class RTGetPhoneData final : public CTSPIRequest {
public:
    RTGetPhoneData(CTSPIConnection* phone, DWORD dataId, DWORD size)
        : CTSPIRequest(RequestType::kGetPhoneData, phone, nullptr, 0),
          dataId_(dataId),
          buffer_(size, 0) {}
    DWORD GetDataID() const { return dataId_; }
    void* GetBuffer() { return buffer_.data(); }
    const void* GetBuffer() const { return buffer_.data(); }
    DWORD GetSize() const { return static_cast<DWORD>(buffer_.size()); }

private:
    const DWORD dataId_;
    std::vector<BYTE> buffer_;  // written only by the handler that runs the request
};

// lineSetAgentGroup: the groups, none when TAPI gave no list.
class RTSetAgentGroup final : public RTAddressRequest {
public:
    RTSetAgentGroup(CTSPIConnection* line, CTSPIAddressInfo* address, DRV_REQUESTID requestId,
                    std::optional<AgentGroupList> groups)
        : RTAddressRequest(RequestType::kSetAgentGroup, line, address, requestId),
          groups_(std::move(groups)) {}
    // Null when TAPI gave no list.
    const AgentGroupList* GetAgentGroupList() const { return groups_ ? &*groups_ : nullptr; }

private:
    const std::optional<AgentGroupList> groups_;
};
