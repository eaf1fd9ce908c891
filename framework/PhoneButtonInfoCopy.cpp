/*
 * Checks a caller's PHONEBUTTONINFO through TapiStructReader and copies its dwTotalSize bytes into
 * zero-filled, DWORD-aligned storage of its own.
 */
#include "framework/PhoneButtonInfoCopy.h"

#include <algorithm>
#include <cstring>

#include "framework/TapiStructReader.h"
#include "tapi/TapiResults.h"

LONG PhoneButtonInfoCopy::Make(const PHONEBUTTONINFO* info, PhoneButtonInfoCopy& copy) {
    // Reset first, so every early return leaves `copy` empty.
    copy = PhoneButtonInfoCopy();
    if (info == nullptr) return PHONEERR_INVALPOINTER;
    const auto reader = TapiStructReader::Open(info, kMinimumSize);
    if (!reader) return PHONEERR_STRUCTURETOOSMALL;
    // Both variable parts must lie inside dwTotalSize before anything is copied.
    if (!reader->PartAt(offsetof(PHONEBUTTONINFO, dwButtonTextSize)) ||
        !reader->PartAt(offsetof(PHONEBUTTONINFO, dwDevSpecificSize))) {
        return PHONEERR_INVALPARAM;
    }
    const std::size_t total = reader->TotalSize();
    const std::size_t bytes = std::max<std::size_t>(total, sizeof(PHONEBUTTONINFO));
    // Rounds up to whole DWORDs: a 70-byte block larger than the fixed structure takes 18 words,
    // 72 bytes, the last 2 left zero.
    copy.wordCount_ = (bytes + sizeof(DWORD) - 1) / sizeof(DWORD);
    copy.words_ = std::make_unique<DWORD[]>(copy.wordCount_);  // zeroed
    std::memcpy(copy.words_.get(), reader->Bytes().data(), total);
    return 0;
}
