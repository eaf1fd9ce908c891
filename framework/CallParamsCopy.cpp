/*
 * Checks a caller's LINECALLPARAMS and copies it into owned, DWORD-aligned storage. Check opens
 * the block through TapiStructReader with the minimum size, then tests every size/offset pair
 * listed in kParts, either as text or as raw bytes. Make runs Check, copies dwTotalSize bytes into
 * zeroed storage at least sizeof(LINECALLPARAMS) long, and then clears each pair that the caller's
 * block does not wholly hold. Clone copies the held words as they are.
 */
#include "framework/CallParamsCopy.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/TapiStructReader.h"
#include "tapi/TapiResults.h"

namespace {

// One variable part of LINECALLPARAMS, found by the offset of its size field; a text part must
// also end with a NUL inside the part.
struct PartField {
    std::size_t sizeField;  // offset of <name>Size; <name>Offset follows it
    bool isText;
};

// Every size/offset pair that Check tests and Make clears; a pair not listed here is copied by
// Make without any check.
constexpr std::array kParts = {
    PartField{offsetof(LINECALLPARAMS, dwOrigAddressSize), true},
    PartField{offsetof(LINECALLPARAMS, dwDisplayableAddressSize), true},
    PartField{offsetof(LINECALLPARAMS, dwCalledPartySize), true},
    PartField{offsetof(LINECALLPARAMS, dwCommentSize), true},
    PartField{offsetof(LINECALLPARAMS, dwUserUserInfoSize), false},
    PartField{offsetof(LINECALLPARAMS, dwHighLevelCompSize), false},
    PartField{offsetof(LINECALLPARAMS, dwLowLevelCompSize), false},
    PartField{offsetof(LINECALLPARAMS, dwDevSpecificSize), false},
    PartField{offsetof(LINECALLPARAMS, dwTargetAddressSize), true},
    PartField{offsetof(LINECALLPARAMS, dwSendingFlowspecSize), false},
    PartField{offsetof(LINECALLPARAMS, dwReceivingFlowspecSize), false},
    PartField{offsetof(LINECALLPARAMS, dwDeviceClassSize), true},
    PartField{offsetof(LINECALLPARAMS, dwDeviceConfigSize), false},
    PartField{offsetof(LINECALLPARAMS, dwCallDataSize), false},
    PartField{offsetof(LINECALLPARAMS, dwCallingPartyIDSize), true},
};

bool PartIsSound(const TapiStructReader& reader, const PartField& part) {
    // A pair that the caller's (older) structure does not reach is absent.
    if (!reader.HasField(part.sizeField + sizeof(DWORD))) return true;
    // Text parts go through WideTextAt and the others through PartAt; an empty result from either
    // fails the whole check.
    return part.isText ? reader.WideTextAt(part.sizeField).has_value()
                       : reader.PartAt(part.sizeField).has_value();
}

}  // namespace

LONG CallParamsCopy::Check(const LINECALLPARAMS* params) {
    if (params == nullptr) return LINEERR_INVALPOINTER;
    const auto reader = TapiStructReader::Open(params, kMinimumSize);
    if (!reader) return LINEERR_STRUCTURETOOSMALL;
    for (const PartField& part : kParts) {
        if (!PartIsSound(*reader, part)) return LINEERR_INVALCALLPARAMS;
    }
    return 0;
}

LONG CallParamsCopy::Make(const LINECALLPARAMS* params, CallParamsCopy& copy) {
    // Cleared first, so every error return leaves `copy` empty.
    copy = CallParamsCopy();
    if (LONG result = Check(params); result != 0) return result;
    DWORD total = 0;
    // dwTotalSize is the first DWORD of the block, read here by memcpy rather than through the
    // struct.
    std::memcpy(&total, params, sizeof total);
    const std::size_t bytes = std::max<std::size_t>(total, sizeof(LINECALLPARAMS));
    // Rounded up to whole DWORDs: a dwTotalSize of 1001 bytes, when larger than
    // sizeof(LINECALLPARAMS), gives 251 words, that is 1004 bytes, with the last three bytes zero.
    copy.wordCount_ = (bytes + sizeof(DWORD) - 1) / sizeof(DWORD);
    copy.words_ = std::make_unique<DWORD[]>(copy.wordCount_);  // zeroed
    std::memcpy(copy.words_.get(), params, total);
    // A pair the caller's block does not wholly reach is absent, in the copy too: no size
    // copied without its offset (or with part of it) can name bytes outside the block.
    auto* bytesOfCopy = reinterpret_cast<BYTE*>(copy.words_.get());
    for (const PartField& part : kParts) {
        // Example: a pair whose size field starts 4 bytes before dwTotalSize has its size copied
        // but not its offset, so both words are zeroed.
        if (part.sizeField + 2 * sizeof(DWORD) > total) {
            std::memset(bytesOfCopy + part.sizeField, 0, 2 * sizeof(DWORD));
        }
    }
    return 0;
}

CallParamsCopy CallParamsCopy::Clone() const {
    CallParamsCopy clone;
    if (IsEmpty()) return clone;
    clone.wordCount_ = wordCount_;
    clone.words_ = std::make_unique<DWORD[]>(wordCount_);
    std::copy_n(words_.get(), wordCount_, clone.words_.get());
    return clone;
}
