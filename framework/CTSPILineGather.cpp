// The line's LINEDEVCAPS and LINEDEVSTATUS as TAPI receives them, by negotiated version.
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "framework/AddDataBlock.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "framework/ObjectLockGuard.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiVersions.h"

namespace {

// The fixed LINEDEVSTATUS parts: TAPI 2.0 and later, and before.
constexpr DWORD kDevStatusSize = sizeof(LINEDEVSTATUS);
// Before TAPI 2.0 the fixed part ends just ahead of dwAvailableMediaModes, so GatherStatus copies
// nothing from that field onward for older versions, and the app info fields are left as they
// were.
constexpr DWORD kDevStatusSize1x = offsetof(LINEDEVSTATUS, dwAvailableMediaModes);

// What TAPI before 2.0 (and before 1.4) does not know of.
constexpr DWORD kBearerModesFrom2_0 = LINEBEARERMODE_RESTRICTEDDATA;
// These bits are cleared from the copied capabilities when the negotiated version is below 2.0, so
// an older TAPI never sees a bit it does not know.
constexpr DWORD kLineFeaturesFrom2_0 =
    LINEFEATURE_SETDEVSTATUS | LINEFEATURE_FORWARDFWD | LINEFEATURE_FORWARDDND;
// These are cleared as well below 1.4. A version below 1.4 therefore loses both these bits and the
// 2.0 ones.
constexpr DWORD kBearerModesFrom1_4 = LINEBEARERMODE_PASSTHROUGH;
constexpr DWORD kMediaModesFrom1_4 = LINEMEDIAMODE_VOICEVIEW;
constexpr DWORD kLineStatesFrom1_4 = LINEDEVSTATE_CAPSCHANGE | LINEDEVSTATE_CONFIGCHANGE |
                                     LINEDEVSTATE_TRANSLATECHANGE | LINEDEVSTATE_COMPLCANCEL |
                                     LINEDEVSTATE_REMOVED;

}  // namespace

// Each version's fixed part ends at the first field the next version adds. For example, any
// version from 2.0 up to but not including 2.2 gets everything before PermanentLineGuid. Versions
// below 1.4 stop before dwLineFeatures.
DWORD CTSPILineConnection::DevCapsSizeForVersion(DWORD tspiVersion) {
    if (tspiVersion >= TAPI_VERSION3_0) return sizeof(LINEDEVCAPS);
    if (tspiVersion >= TAPI_VERSION2_2) return offsetof(LINEDEVCAPS, dwAddressTypes);
    if (tspiVersion >= TAPI_VERSION2_0) return offsetof(LINEDEVCAPS, PermanentLineGuid);
    if (tspiVersion >= TAPI_VERSION1_4) return offsetof(LINEDEVCAPS, dwSettableDevStatus);
    return offsetof(LINEDEVCAPS, dwLineFeatures);
}

// Builds a full LINEDEVCAPS locally, copies only the part the negotiated version knows into the
// caller's buffer, then appends the variable texts and lists. The extension version is not used.
LONG CTSPILineConnection::GatherCapabilities(DWORD tspiVersion, DWORD /*extVersion*/,
                                             LINEDEVCAPS* caps) {
    if (caps == nullptr) return LINEERR_INVALPOINTER;
    const DWORD totalSize = caps->dwTotalSize;
    const DWORD fixedSize = DevCapsSizeForVersion(tspiVersion);
    // Any nonzero refusal is returned before the caller's buffer is written at all.
    if (const LONG refused = RefuseBelowFixedPart(*caps, fixedSize, sizeof(LINEDEVCAPS))) {
        return refused;
    }

    // One snapshot of the line: its texts, classes and capabilities under one hold of its lock.
    ObjectLockGuard guard(this);
    // The texts, capabilities and terminal list are copied under the lock so the appended parts
    // match the fixed part. The appends then run without the line's lock held.
    const CapsTexts texts = ReadCapsTextsLockHeld();
    LINEDEVCAPS answer = GetLineDevCaps();
    const std::vector<TerminalInfo> terminals = terminals_;
    guard.Unlock();

    answer.dwTotalSize = totalSize;
    // The needed size starts at the full structure even for older versions, while the used size
    // counts only the part about to be copied.
    answer.dwNeededSize = sizeof(LINEDEVCAPS);
    answer.dwUsedSize = fixedSize;
    // The variable parts are appended below; the live copy names none.
    answer.dwProviderInfoSize = answer.dwProviderInfoOffset = 0;
    answer.dwSwitchInfoSize = answer.dwSwitchInfoOffset = 0;
    answer.dwLineNameSize = answer.dwLineNameOffset = 0;
    answer.dwTerminalCapsSize = answer.dwTerminalCapsOffset = 0;
    answer.dwTerminalTextSize = answer.dwTerminalTextOffset = 0;
    answer.dwDeviceClassesSize = answer.dwDeviceClassesOffset = 0;
    if (tspiVersion < TAPI_VERSION2_0) {
        answer.dwBearerModes &= ~kBearerModesFrom2_0;
        answer.dwLineFeatures &= ~kLineFeaturesFrom2_0;
    }
    if (tspiVersion < TAPI_VERSION1_4) {
        answer.dwBearerModes &= ~kBearerModesFrom1_4;
        answer.dwMediaModes &= ~kMediaModesFrom1_4;
        answer.dwLineStates &= ~kLineStatesFrom1_4;
    }
    // Only fixedSize bytes are copied, so fields past the version's part in the caller's buffer
    // are not touched.
    std::memcpy(caps, &answer, fixedSize);

    if (!texts.providerInfo.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwProviderInfoOffset, caps->dwProviderInfoSize,
                     texts.providerInfo);
    }
    if (!texts.name.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwLineNameOffset, caps->dwLineNameSize, texts.name);
    }
    if (!texts.switchInfo.empty()) {
        AddDataBlock(caps, fixedSize, caps->dwSwitchInfoOffset, caps->dwSwitchInfoSize,
                     texts.switchInfo);
    }
    // Terminals: their capabilities, then their names as fixed-size texts.
    std::vector<LINETERMCAPS> terminalCaps;
    for (const TerminalInfo& terminal : terminals) terminalCaps.push_back(terminal.caps);
    // This runs even with no terminals, passing an empty span with LINETERMCAPS as the entry size.
    AddDataEntries(caps, fixedSize, caps->dwTerminalCapsOffset, caps->dwTerminalCapsSize,
                   BytesOf(std::span<const LINETERMCAPS>(terminalCaps)), sizeof(LINETERMCAPS));
    // Each terminal passes the same offset and size fields, one call per terminal in list order.
    // Each name is fitted to the line's dwTerminalTextEntrySize.
    for (const TerminalInfo& terminal : terminals) {
        AddDataBlock(caps, fixedSize, caps->dwTerminalTextOffset, caps->dwTerminalTextSize,
                     FixedEntryText(terminal.name, answer.dwTerminalTextEntrySize));
    }
    // The device class list is appended only for TAPI 2.0 and later.
    if (tspiVersion >= TAPI_VERSION2_0) {
        AddDeviceClassList(caps, fixedSize, caps->dwDeviceClassesOffset, caps->dwDeviceClassesSize,
                           texts.classes);
    }
    return 0;
}

// Unlike GatherCapabilities, the version comes from VersionOrProvider rather than from the caller.
LONG CTSPILineConnection::GatherStatus(LINEDEVSTATUS* status) {
    if (status == nullptr) return LINEERR_INVALPOINTER;
    const DWORD version = VersionOrProvider();
    const DWORD fixedSize = version >= TAPI_VERSION2_0 ? kDevStatusSize : kDevStatusSize1x;
    const DWORD totalSize = status->dwTotalSize;
    // A nonzero refusal returns before anything is written.
    if (const LONG refused = RefuseBelowFixedPart(*status, fixedSize, kDevStatusSize)) {
        return refused;
    }

    // The media modes an address can take a call in now: one that places calls and has room.
    DWORD availableMediaModes = 0;
    // This runs before the line's lock is taken, asking each address on its own. An address counts
    // only if it can make calls and has fewer active calls than its maximum. For example, with a
    // maximum of 1 and 1 active call, its modes are left out.
    for (DWORD id = 0; id < GetAddressCount(); ++id) {
        CTSPIAddressInfo* address = GetAddress(id);
        if (address == nullptr || !address->CanMakeCalls()) continue;
        const LINEADDRESSCAPS addressCaps = address->GetAddressCaps();
        if (address->GetAddressStatus().dwNumActiveCalls < addressCaps.dwMaxNumActiveCalls) {
            availableMediaModes |= addressCaps.dwAvailableMediaModes;
        }
    }
    // Status, terminal modes and the completion count are taken together under one hold of the
    // lock.
    ObjectLockGuard guard(this);
    LINEDEVSTATUS answer = status_;
    std::vector<DWORD> terminalModes;
    for (const TerminalInfo& terminal : terminals_) terminalModes.push_back(terminal.modes);
    answer.dwNumCallCompletions = static_cast<DWORD>(completions_.size());
    guard.Unlock();
    answer.dwTotalSize = totalSize;
    answer.dwNeededSize = kDevStatusSize;
    answer.dwUsedSize = fixedSize;
    // TAPI fills these itself.
    answer.dwNumOpens = status->dwNumOpens;
    answer.dwOpenMediaModes = status->dwOpenMediaModes;
    // The app info fields lie in the fixed part only from 2.0. Below that they are outside
    // fixedSize and are not copied anyway.
    if (version >= TAPI_VERSION2_0) {
        answer.dwAppInfoSize = status->dwAppInfoSize;
        answer.dwAppInfoOffset = status->dwAppInfoOffset;
    }
    answer.dwAvailableMediaModes = availableMediaModes;
    answer.dwTerminalModesSize = answer.dwTerminalModesOffset = 0;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    std::memcpy(status, &answer, fixedSize);
    // One DWORD per terminal, in terminal order, is appended as the terminal modes array.
    AddDataEntries(status, fixedSize, status->dwTerminalModesOffset, status->dwTerminalModesSize,
                   BytesOf(std::span<const DWORD>(terminalModes)), sizeof(DWORD));
    return 0;
}
