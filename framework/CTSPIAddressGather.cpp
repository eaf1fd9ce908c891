// The address's LINEADDRESSCAPS and LINEADDRESSSTATUS as TAPI receives them, by version.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/AddDataBlock.h"
#include "framework/CServiceProvider.h"
#include "framework/CTSPIAddressInfo.h"
#include "framework/CTSPILineConnection.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiVersions.h"

namespace {

// What TAPI before 2.0 does not know of.
constexpr DWORD kAddrCapFlagsFrom2_0 = 0x3F800000u;
// Like the flag mask above, each of these masks is cleared with &= ~mask from the matching field
// of the answer when the negotiated version is below 2.0. Bits outside a mask pass through
// unchanged.
constexpr DWORD kAddressFeaturesFrom2_0 = 0x3F00u;
constexpr DWORD kCallFeaturesFrom2_0 = 0xE0000000u;
constexpr DWORD kCallInfoStatesFrom2_0 = 0x70000000u;
constexpr DWORD kDisconnectModesFrom2_0 = 0xFE000u;
// What TAPI before 1.4 does not know of.
constexpr DWORD kCallFeaturesFrom1_4 = LINECALLFEATURE_RELEASEUSERUSERINFO;
// A version below 1.4 is also below 2.0, so for call features and disconnect modes both masks are
// cleared from the same field.
constexpr DWORD kDisconnectModesFrom1_4 = LINEDISCONNECTMODE_NODIALTONE;
// Forward modes have no 2.0 mask, so this is the only one trimmed from dwForwardModes.
constexpr DWORD kForwardModesFrom1_4 = LINEFORWARDMODE_UNKNOWN | LINEFORWARDMODE_UNAVAIL;

// A DIALADDRESS list joined with "\r\n", empty numbers left out.
std::u16string JoinNumbers(const DialAddressList& addresses) {
    // Example: numbers "100", "" and "200" give "100\r\n200". The separator goes only before a
    // second kept number, so an all-empty list gives an empty string, which GatherStatus then
    // stores no block for.
    std::u16string text;
    for (const DIALADDRESS& address : addresses) {
        // Skipped numbers add no separator, so no blank line appears between kept ones.
        if (address.number.empty()) continue;
        if (!text.empty()) text += u"\r\n";
        text += address.number;
    }
    return text;
}

// One call treatment of LINEADDRESSCAPS's list.
struct CallTreatmentEntry {
    // The field order and the 12-byte size checked below fix the image that GatherCapabilities
    // copies into the caller's buffer for each treatment.
    DWORD dwCallTreatmentID;
    DWORD dwCallTreatmentNameSize;
    DWORD dwCallTreatmentNameOffset;
};
// Without padding, entries.size() * sizeof(entry) is exactly the byte count reserved for the list,
// and entry i starts at i * 12.
static_assert(sizeof(CallTreatmentEntry) == 12);

// The LINEFORWARD entry of the address status: the 2.x layout, without the 3.0 address types.
constexpr std::size_t kForwardEntrySize = offsetof(LINEFORWARD, dwCallerAddressType);
// Only these first 24 bytes of each LINEFORWARD are copied into the answer. The caller and
// destination address type fields are never written.
static_assert(kForwardEntrySize == 24);

}  // namespace

// A version of at least 2.0 gets the full fixed part, at least 1.4 gets the 1.4 size, and anything
// lower, including 0, gets the 1.3 size.
DWORD CTSPIAddressInfo::AddressCapsSizeForVersion(DWORD tspiVersion) {
    if (tspiVersion >= TAPI_VERSION2_0) return kAddressCapsSize;
    if (tspiVersion >= TAPI_VERSION1_4) return kAddressCapsSize1_4;
    return kAddressCapsSize1_3;
}

// Must be called with the address lock held, as GatherCapabilities does. Example: address id 3
// with no dialable number gives u"Address 3". The ASCII digits are widened one char at a time.
std::u16string CTSPIAddressInfo::AddressTextLockHeld() const {
    if (!dialableNumber_.empty()) return dialableNumber_;
    const std::string digits = std::to_string(addressId_);
    return u"Address " + std::u16string(digits.begin(), digits.end());
}

// Fills the caller's buffer in two stages. First the fixed part is written from a patched copy of
// caps_; then AddDataBlock appends the variable blocks and records their offsets and sizes.
// extVersion is not used.
LONG CTSPIAddressInfo::GatherCapabilities(DWORD tspiVersion, DWORD /*extVersion*/,
                                          LINEADDRESSCAPS* caps) {
    // A nonzero result from RefuseBelowFixedPart is passed back as is, and nothing is written.
    if (caps == nullptr) return LINEERR_INVALPOINTER;
    // Saved because the memcpy below overwrites the header with the snapshot's values; it is put
    // back at dwTotalSize first.
    const DWORD totalSize = caps->dwTotalSize;
    const DWORD fixedSize = AddressCapsSizeForVersion(tspiVersion);
    if (const LONG refused = RefuseBelowFixedPart(*caps, fixedSize, kAddressCapsSize)) {
        return refused;
    }

    // One snapshot of the address under its lock; the line's classes after it (line before
    // address in the lock order, so the line is never locked while the address lock is held).
    CServiceProvider* provider = GetSP();
    std::vector<std::u16string> lineClasses;
    if (line_ != nullptr) lineClasses = line_->GetDeviceClassNames();
    ObjectLockGuard guard(this);
    // Copies are taken so that the string and list work after Unlock never reads members that
    // other threads may change.
    LINEADDRESSCAPS answer = caps_;
    const std::u16string addressText = AddressTextLockHeld();
    const std::vector<std::u16string> messages = completionMessages_;
    const std::map<DWORD, std::u16string> treatments = callTreatments_;
    guard.Unlock();

    std::u16string classes;
    if (provider != nullptr) {
        // Each class name is followed by '~'. The marks are turned into NULs only once the text
        // sits in the caller's buffer.
        for (const std::u16string& name : provider->DeviceClassNames(deviceClasses_)) {
            classes += name;
            classes += u'~';
        }
    }
    for (const std::u16string& name : lineClasses) {
        // A line class already present in the text is not added a second time.
        if (classes.find(name) != std::u16string::npos) continue;
        classes += name;
        classes += u'~';
    }
    // The extra '~' becomes the final NUL of a double-NUL list. Example: "tapi/line~wave/in~~"
    // ends up as "tapi/line\0wave/in\0\0".
    if (!classes.empty()) classes += u'~';

    // dwNeededSize starts at the full structure size even for older versions, and dwUsedSize at
    // that version's fixed part. The AddDataBlock calls below work from these values.
    answer.dwTotalSize = totalSize;
    answer.dwNeededSize = kAddressCapsSize;
    answer.dwUsedSize = fixedSize;
    if (line_ != nullptr) answer.dwLineDeviceID = line_->GetDeviceID();
    // Every offset and size is zeroed so that nothing held in caps_ reaches the caller. Blocks
    // that are not stored keep 0.
    answer.dwAddressSize = answer.dwAddressOffset = 0;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    answer.dwCompletionMsgTextSize = answer.dwCompletionMsgTextOffset = 0;
    answer.dwCallTreatmentListSize = answer.dwCallTreatmentListOffset = 0;
    answer.dwDeviceClassesSize = answer.dwDeviceClassesOffset = 0;
    answer.dwNumCompletionMessages = static_cast<DWORD>(messages.size());
    answer.dwNumCallTreatments = static_cast<DWORD>(treatments.size());
    if (tspiVersion < TAPI_VERSION2_0) {
        answer.dwAddrCapFlags &= ~kAddrCapFlagsFrom2_0;
        answer.dwAddressFeatures &= ~kAddressFeaturesFrom2_0;
        answer.dwCallFeatures &= ~kCallFeaturesFrom2_0;
        answer.dwCallInfoStates &= ~kCallInfoStatesFrom2_0;
        answer.dwDisconnectModes &= ~kDisconnectModesFrom2_0;
    }
    if (tspiVersion < TAPI_VERSION1_4) {
        answer.dwAddressStates &= ~LINEADDRESSSTATE_CAPSCHANGE;
        answer.dwCallFeatures &= ~kCallFeaturesFrom1_4;
        answer.dwDisconnectModes &= ~kDisconnectModesFrom1_4;
        answer.dwForwardModes &= ~kForwardModesFrom1_4;
    }
    // Only the version's fixed part is copied; bytes of the caller's buffer past it are not
    // touched here.
    std::memcpy(caps, &answer, fixedSize);

    AddDataBlock(caps, fixedSize, caps->dwAddressOffset, caps->dwAddressSize, addressText);
    if (!messages.empty()) {
        for (const std::u16string& message : messages) {
            const std::u16string entry =
                FixedEntryText(message, answer.dwCompletionMsgTextEntrySize);
            AddDataBlock(caps, fixedSize, caps->dwCompletionMsgTextOffset,
                         caps->dwCompletionMsgTextSize, entry);
        }
    }
    // Below 2.0 the call treatment list and the device classes are never written, and their
    // offsets stay 0.
    if (tspiVersion < TAPI_VERSION2_0) return 0;

    if (!treatments.empty()) {
        // A zeroed array is reserved first so that the entries sit together. The names are
        // appended after it and patched in below.
        std::vector<CallTreatmentEntry> entries(treatments.size());
        const auto* bytes = reinterpret_cast<const BYTE*>(entries.data());
        const bool placed =
            AddDataBlock(caps, fixedSize, caps->dwCallTreatmentListOffset,
                         caps->dwCallTreatmentListSize,
                         std::span<const BYTE>(bytes, entries.size() * sizeof(entries[0])))
                .added;
        std::size_t index = 0;
        for (const auto& [id, name] : treatments) {
            // Each name gets its own offset and size, which are stored only in its list entry.
            DWORD nameOffset = 0;
            DWORD nameSize = 0;
            AddDataBlock(caps, fixedSize, nameOffset, nameSize, name);
            // When the array did not fit, the names are still passed to AddDataBlock, but no entry
            // is written.
            if (placed) {
                CallTreatmentEntry entry{id, nameSize, nameOffset};
                // std::map iterates in ascending id order, so the list is sorted by id. Example:
                // ids 5 and 2 put id 2 at entry 0.
                std::memcpy(reinterpret_cast<BYTE*>(caps) + caps->dwCallTreatmentListOffset +
                                index * sizeof(entry),
                            &entry, sizeof(entry));
            }
            ++index;
        }
    }
    if (!classes.empty() && AddDataBlock(caps, fixedSize, caps->dwDeviceClassesOffset,
                                         caps->dwDeviceClassesSize, classes)) {
        auto* text = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(caps) +
                                                 caps->dwDeviceClassesOffset);
        // Only the copied characters are rewritten, which turns the '~' marks into the NUL
        // separators of a NUL-separated list.
        std::replace(text, text + classes.size(), u'~', u'\0');
    }
    return 0;
}

// Works like GatherCapabilities, but there is no version trimming; the fixed part is always
// kAddressStatusSize.
LONG CTSPIAddressInfo::GatherStatus(LINEADDRESSSTATUS* status) {
    if (status == nullptr) return LINEERR_INVALPOINTER;
    // Restored at dwTotalSize after the memcpy overwrites the header.
    const DWORD totalSize = status->dwTotalSize;
    if (const LONG refused =
            RefuseBelowFixedPart(*status, kAddressStatusSize, kAddressStatusSize)) {
        return refused;
    }
    ObjectLockGuard guard(this);
    LINEADDRESSSTATUS answer = status_;
    std::vector<std::pair<LINEFORWARD, std::pair<std::u16string, std::u16string>>> forwards;
    for (const RefPtr<FORWARDENTRY>& entry : forwardList_) {
        // The value-initialised entry starts with all offsets and sizes at 0. Only the mode and
        // country code are taken from the forward entry.
        LINEFORWARD forward{};
        forward.dwForwardMode = entry->dwForwardMode;
        forward.dwDestCountryCode = entry->dwDestCountry;
        forwards.push_back(
            {forward, {JoinNumbers(entry->callerAddresses), JoinNumbers(entry->destAddresses)}});
    }
    const std::vector<DWORD> terminalModes = terminalModes_;
    guard.Unlock();

    answer.dwTotalSize = totalSize;
    answer.dwNeededSize = kAddressStatusSize;
    answer.dwUsedSize = kAddressStatusSize;
    answer.dwForwardNumEntries = static_cast<DWORD>(forwards.size());
    answer.dwForwardSize = answer.dwForwardOffset = 0;
    answer.dwTerminalModesSize = answer.dwTerminalModesOffset = 0;
    answer.dwDevSpecificSize = answer.dwDevSpecificOffset = 0;
    std::memcpy(status, &answer, kAddressStatusSize);

    if (!forwards.empty()) {
        // The array images carry zero offsets. They are patched per entry once the texts are
        // placed.
        std::vector<BYTE> array(forwards.size() * kForwardEntrySize);
        for (std::size_t i = 0; i < forwards.size(); ++i) {
            std::memcpy(array.data() + i * kForwardEntrySize, &forwards[i].first,
                        kForwardEntrySize);
        }
        // The array is reserved before any text, so every text lies after it.
        const bool placed = AddDataBlock(status, kAddressStatusSize, status->dwForwardOffset,
                                         status->dwForwardSize, std::span<const BYTE>(array))
                                .added;
        if (!placed) {
            // The texts of a full answer still count, as they would lie after the array.
            for (const auto& forward : forwards) {
                for (const std::u16string& text : {forward.second.first, forward.second.second}) {
                    if (text.empty()) continue;
                    // Rounds up to a multiple of 4, then adds the text with its NUL. Example:
                    // needed 250 and a 4-character text give place 252 and needed 252 + 10 = 262.
                    const std::uint64_t place = (std::uint64_t{status->dwNeededSize} + 3) & ~3ull;
                    const std::uint64_t needed = place + (text.size() + 1) * sizeof(char16_t);
                    // The sum is computed in 64 bits and capped at the DWORD maximum, so it cannot
                    // wrap.
                    status->dwNeededSize = static_cast<DWORD>(
                        std::min<std::uint64_t>(needed, std::numeric_limits<DWORD>::max()));
                }
            }
        } else {
            for (std::size_t i = 0; i < forwards.size(); ++i) {
                // A local copy takes the text offsets and is then written over array slot i. Empty
                // texts keep offset and size 0.
                LINEFORWARD entry = forwards[i].first;
                const auto& [caller, dest] = forwards[i].second;
                if (!caller.empty()) {
                    AddDataBlock(status, kAddressStatusSize, entry.dwCallerAddressOffset,
                                 entry.dwCallerAddressSize, caller);
                }
                if (!dest.empty()) {
                    AddDataBlock(status, kAddressStatusSize, entry.dwDestAddressOffset,
                                 entry.dwDestAddressSize, dest);
                }
                std::memcpy(reinterpret_cast<BYTE*>(status) + status->dwForwardOffset +
                                i * kForwardEntrySize,
                            &entry, kForwardEntrySize);
            }
        }
    }
    // Terminal modes are appended as 4-byte entries, one per terminal, in the order of
    // terminalModes_.
    AddDataEntries(status, kAddressStatusSize, status->dwTerminalModesOffset,
                   status->dwTerminalModesSize, BytesOf(std::span<const DWORD>(terminalModes)),
                   sizeof(DWORD));
    return 0;
}
