// The call's LINECALLINFO and LINECALLSTATUS as TAPI receives them, by negotiated version.
#include <cstddef>
#include <cstring>
#include <string>

#include "framework/AddDataBlock.h"
#include "framework/CTSPICallAppearance.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiVersions.h"

namespace {

// The states in which TAPI may see the connected party.
constexpr DWORD kConnectedIdStates = LINECALLSTATE_CONNECTED | LINECALLSTATE_ONHOLD |
                                     LINECALLSTATE_CONFERENCED | LINECALLSTATE_ONHOLDPENDCONF |
                                     LINECALLSTATE_ONHOLDPENDTRANSFER;
// When the negotiated version predates these reasons, any bit from them turns the whole reason
// into LINECALLREASON_UNAVAIL.
constexpr DWORD kReasonsFrom1_4 = LINECALLREASON_INTRUDE | LINECALLREASON_PARKED;
constexpr DWORD kReasonsFrom2_0 = LINECALLREASON_CAMPEDON | LINECALLREASON_ROUTEREQUEST;

DWORD CallInfoSizeForVersion(DWORD version) {
    if (version >= TAPI_VERSION3_0) return CTSPICallAppearance::kCallInfoSize;
    if (version >= TAPI_VERSION2_0) return CTSPICallAppearance::kCallInfoSize2x;
    return CTSPICallAppearance::kCallInfoSize1x;
}

// What TAPI before 1.4 and before 2.0 does not know of, read as "unavailable".
void AdjustForVersion(LINECALLINFO& info, DWORD version) {
    // Versions below 1.4 also fall under the 2.0 block below. For example, a 1.3 call with bearer
    // RESTRICTEDDATA reports bearer 0, and a PARKED reason reports UNAVAIL.
    if (version < TAPI_VERSION1_4) {
        if (info.dwOrigin == LINECALLORIGIN_INBOUND) info.dwOrigin = LINECALLORIGIN_UNAVAIL;
        if (info.dwBearerMode == LINEBEARERMODE_PASSTHROUGH) info.dwBearerMode = 0;
        if ((info.dwReason & kReasonsFrom1_4) != 0) info.dwReason = LINECALLREASON_UNAVAIL;
        if (info.dwMediaMode == LINEMEDIAMODE_VOICEVIEW) info.dwMediaMode = LINEMEDIAMODE_UNKNOWN;
    }
    if (version < TAPI_VERSION2_0) {
        if (info.dwBearerMode == LINEBEARERMODE_RESTRICTEDDATA) info.dwBearerMode = 0;
        if ((info.dwReason & kReasonsFrom2_0) != 0) info.dwReason = LINECALLREASON_UNAVAIL;
    }
}

// Everything a gather needs, copied under the call's lock.
struct CallInfoSnapshot {
    LINECALLINFO info;
    DWORD state;
    // The party strings are indexed by the Party enum.
    std::u16string numbers[5];
    std::u16string names[5];
    std::vector<DWORD> terminalModes;
    SIZEDDATA userUserInfo;
    // The blocks are indexed by the Block enum. User-user info is held apart from them.
    SIZEDDATA blocks[6];
};

}  // namespace

LONG CTSPICallAppearance::GatherCallInfo(LINECALLINFO* info) {
    if (info == nullptr) return LINEERR_INVALPOINTER;
    const DWORD version = GetTspiVersion();
    const DWORD fixedSize = CallInfoSizeForVersion(version);
    // The caller's total size is saved now because the memcpy below overwrites the whole fixed
    // part of the buffer.
    const DWORD totalSize = info->dwTotalSize;
    // A nonzero result from the fixed-part check is returned unchanged as the error.
    if (const LONG refused = RefuseBelowFixedPart(*info, fixedSize, fixedSize)) return refused;

    CallInfoSnapshot copy;
    {
        const ObjectLockGuard guard(this);
        // Everything is copied in one locked step, so the variable parts can be written after the
        // lock is released and still come from a single consistent moment.
        copy.info = callInfo_;
        copy.state = callStatus_.dwCallState;
        for (std::size_t i = 0; i < parties_.size(); ++i) {
            copy.numbers[i] = parties_[i].number;
            copy.names[i] = parties_[i].name;
        }
        copy.terminalModes = terminalModes_;
        if (!userUserInfo_.empty()) copy.userUserInfo = userUserInfo_.front();
        for (std::size_t i = 0; i < blocks_.size(); ++i) copy.blocks[i] = blocks_[i];
    }

    LINECALLINFO& answer = copy.info;
    // TAPI's own fields come back as TAPI gave them.
    answer.dwTotalSize = totalSize;
    answer.hLine = info->hLine;
    answer.dwNumOwners = info->dwNumOwners;
    answer.dwNumMonitors = info->dwNumMonitors;
    answer.dwAppNameSize = info->dwAppNameSize;
    answer.dwAppNameOffset = info->dwAppNameOffset;
    answer.dwDisplayableAddressSize = info->dwDisplayableAddressSize;
    answer.dwDisplayableAddressOffset = info->dwDisplayableAddressOffset;
    answer.dwCalledPartySize = info->dwCalledPartySize;
    answer.dwCalledPartyOffset = info->dwCalledPartyOffset;
    answer.dwCommentSize = info->dwCommentSize;
    answer.dwCommentOffset = info->dwCommentOffset;
    // Both sizes start at the fixed part. The variable parts below are added through AddDataBlock.
    answer.dwNeededSize = fixedSize;
    answer.dwUsedSize = fixedSize;
    AdjustForVersion(answer, version);
    // Only the negotiated version's fixed part is copied, so fields a newer structure adds are not
    // written into an older caller's buffer.
    std::memcpy(info, &answer, fixedSize);

    // The variable parts, each only when its flag asks for it and it is not empty.
    const auto addText = [&](DWORD flags, DWORD flag, DWORD& offset, DWORD& size,
                             const std::u16string& text) {
        if ((flags & flag) != 0 && !text.empty()) AddDataBlock(info, fixedSize, offset, size, text);
    };
    const auto addParty = [&](Party party, DWORD flags, DWORD& numberOffset, DWORD& numberSize,
                              DWORD& nameOffset, DWORD& nameSize) {
        const auto i = static_cast<std::size_t>(party);
        addText(flags, LINECALLPARTYID_ADDRESS, numberOffset, numberSize, copy.numbers[i]);
        addText(flags, LINECALLPARTYID_NAME, nameOffset, nameSize, copy.names[i]);
    };
    // The flags read here come from the stored call info, as just copied over the caller's buffer,
    // not from TAPI's request.
    addParty(Party::kCaller, info->dwCallerIDFlags, info->dwCallerIDOffset, info->dwCallerIDSize,
             info->dwCallerIDNameOffset, info->dwCallerIDNameSize);
    addParty(Party::kCalled, info->dwCalledIDFlags, info->dwCalledIDOffset, info->dwCalledIDSize,
             info->dwCalledIDNameOffset, info->dwCalledIDNameSize);
    // The connected party is written only in the connected-like states. In any other state, flags
    // that claim an address or a name become LINECALLPARTYID_UNKNOWN. For example, a PROCEEDING
    // call with the ADDRESS flag set reports UNKNOWN.
    if ((copy.state & kConnectedIdStates) != 0) {
        addParty(Party::kConnected, info->dwConnectedIDFlags, info->dwConnectedIDOffset,
                 info->dwConnectedIDSize, info->dwConnectedIDNameOffset,
                 info->dwConnectedIDNameSize);
    } else if ((info->dwConnectedIDFlags & (LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME)) != 0) {
        info->dwConnectedIDFlags = LINECALLPARTYID_UNKNOWN;
    }
    addParty(Party::kRedirection, info->dwRedirectionIDFlags, info->dwRedirectionIDOffset,
             info->dwRedirectionIDSize, info->dwRedirectionIDNameOffset,
             info->dwRedirectionIDNameSize);
    addParty(Party::kRedirecting, info->dwRedirectingIDFlags, info->dwRedirectingIDOffset,
             info->dwRedirectingIDSize, info->dwRedirectingIDNameOffset,
             info->dwRedirectingIDNameSize);

    // Terminal modes only when all of them fit.
    if (!copy.terminalModes.empty()) {
        // The terminal modes are written as raw DWORD bytes, so 3 modes make a 12-byte block.
        std::vector<BYTE> modes(copy.terminalModes.size() * sizeof(DWORD));
        std::memcpy(modes.data(), copy.terminalModes.data(), modes.size());
        AddDataBlock(info, fixedSize, info->dwTerminalModesOffset, info->dwTerminalModesSize,
                     std::span<const BYTE>(modes));
    }

    const auto addBlock = [&](DWORD& offset, DWORD& size, const SIZEDDATA& block) {
        if (block.GetSize() != 0) AddDataBlock(info, fixedSize, offset, size, block.Bytes());
    };
    const auto block = [&](Block which) -> const SIZEDDATA& {
        return copy.blocks[static_cast<std::size_t>(which)];
    };
    // Only the first queued user-user info entry is reported.
    addBlock(info->dwUserUserInfoOffset, info->dwUserUserInfoSize, copy.userUserInfo);
    addBlock(info->dwChargingInfoOffset, info->dwChargingInfoSize, block(Block::kChargingInfo));
    addBlock(info->dwLowLevelCompOffset, info->dwLowLevelCompSize, block(Block::kLowLevelComp));
    addBlock(info->dwHighLevelCompOffset, info->dwHighLevelCompSize,
             block(Block::kHighLevelComp));
    // Call data and the two flowspecs are added only for TAPI 2.0 and later.
    if (version >= TAPI_VERSION2_0) {
        addBlock(info->dwCallDataOffset, info->dwCallDataSize, block(Block::kCallData));
        addBlock(info->dwSendingFlowspecOffset, info->dwSendingFlowspecSize,
                 block(Block::kSendingFlowspec));
        addBlock(info->dwReceivingFlowspecOffset, info->dwReceivingFlowspecSize,
                 block(Block::kReceivingFlowspec));
    }
    return 0;
}

// The fixed size is chosen by version, 2.0 or later against older versions.
LONG CTSPICallAppearance::GatherStatus(LINECALLSTATUS* status) {
    if (status == nullptr) return LINEERR_INVALPOINTER;
    const DWORD fixedSize =
        GetTspiVersion() >= TAPI_VERSION2_0 ? kCallStatusSize : kCallStatusSize1x;
    const DWORD totalSize = status->dwTotalSize;
    if (const LONG refused = RefuseBelowFixedPart(*status, fixedSize, fixedSize)) return refused;
    // The caller's privilege value is kept, and the device-specific part is reported as empty.
    // With no variable parts written, the needed and used sizes both equal the fixed size.
    LINECALLSTATUS answer = GetCallStatus();
    answer.dwTotalSize = totalSize;
    answer.dwNeededSize = fixedSize;
    answer.dwUsedSize = fixedSize;
    answer.dwCallPrivilege = status->dwCallPrivilege;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    std::memcpy(status, &answer, fixedSize);
    return 0;
}
