/*
 * Copies a caller's LINEFORWARDLIST into reference-counted entries: a bounds-checked reader gives
 * the header, the LINEFORWARD array after it and each address text, which the caller's parser
 * turns into addresses. Entries go into a local list moved out only once all have parsed, so a
 * failure leaves the output empty.
 */
#include "framework/ForwardList.h"

#include <algorithm>
#include <cstddef>

#include "framework/TapiStructReader.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"

namespace {

constexpr std::size_t kEntriesOffset = offsetof(LINEFORWARDLIST, ForwardList);

// Parses the address text of one LINEFORWARD part when both its size and offset are set.
LONG ParsePart(const TapiStructReader& reader, DWORD offset, DWORD size,
               const DialableParser& parse, DialAddressList& out) {
    // A part with either size or offset zero counts as absent and adds no addresses.
    if (size == 0 || offset == 0) return 0;
    const auto text = reader.WideText(offset, size);
    if (!text) return LINEERR_INVALPARAM;
    return parse(*text, out);
}

}  // namespace

LONG ReadForwardList(const LINEFORWARDLIST* list, const DialableParser& parse,
                     ForwardEntryList& entries) {
    entries.clear();
    if (list == nullptr) return 0;
    const auto reader = TapiStructReader::Open(list, kEntriesOffset);
    if (!reader) return LINEERR_STRUCTURETOOSMALL;
    const DWORD count = reader->Field(offsetof(LINEFORWARDLIST, dwNumEntries));
    if (count == 0) return 0;
    // The length is multiplied in 64 bits and capped at the largest DWORD, so a huge count cannot
    // wrap to a small size; the capped part then holds fewer than count entries and is refused
    // below.
    const auto array = reader->Part(static_cast<DWORD>(kEntriesOffset),
                                    static_cast<DWORD>(std::min<unsigned long long>(
                                        0xFFFFFFFFull, 1ull * count * sizeof(LINEFORWARD))));
    if (!array || array->size() / sizeof(LINEFORWARD) < count) return LINEERR_STRUCTURETOOSMALL;

    ForwardEntryList made;
    for (DWORD i = 0; i < count; ++i) {
        const auto forward = TapiStructReader::EntryOf<LINEFORWARD>(*array, i);
        RefPtr<FORWARDENTRY> entry = FORWARDENTRY::Make();
        entry->dwForwardMode = forward->dwForwardMode;
        entry->dwDestCountry = forward->dwDestCountryCode;
        LONG result = ParsePart(*reader, forward->dwCallerAddressOffset,
                                forward->dwCallerAddressSize, parse, entry->callerAddresses);
        if (result == 0) {
            result = ParsePart(*reader, forward->dwDestAddressOffset, forward->dwDestAddressSize,
                               parse, entry->destAddresses);
        }
        if (result != 0) return result;  // `made` releases what was built
        made.push_back(std::move(entry));
    }
    entries = std::move(made);
    return 0;
}
