// A LINEFORWARDLIST as an application hands it to TAPI: the entries, then their address texts.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiStructs.h"

namespace vxtest {

// One forwarding instruction; an empty text is left out (size and offset 0).
struct ForwardSpec {
    DWORD mode = 0;
    std::u16string caller{};
    std::u16string destination{};
    DWORD destinationCountry = 0;
};

// The list's bytes (dwTotalSize their number): the header, one LINEFORWARD per entry, then each
// entry's caller and destination texts with their NULs.
inline std::vector<BYTE> ForwardListBytes(const std::vector<ForwardSpec>& entries) {
    const std::size_t entriesAt = offsetof(LINEFORWARDLIST, ForwardList);
    std::vector<BYTE> bytes(entriesAt + entries.size() * sizeof(LINEFORWARD), 0);
    const auto append = [&](const std::u16string& text, DWORD& offset, DWORD& size) {
        if (text.empty()) return;
        offset = static_cast<DWORD>(bytes.size());
        size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
        bytes.resize(bytes.size() + size, 0);
        std::memcpy(&bytes[offset], text.data(), text.size() * sizeof(char16_t));
    };
    std::vector<LINEFORWARD> forwards(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LINEFORWARD& forward = forwards[i];
        forward.dwForwardMode = entries[i].mode;
        forward.dwDestCountryCode = entries[i].destinationCountry;
        append(entries[i].caller, forward.dwCallerAddressOffset, forward.dwCallerAddressSize);
        append(entries[i].destination, forward.dwDestAddressOffset, forward.dwDestAddressSize);
    }
    if (!forwards.empty()) {
        std::memcpy(&bytes[entriesAt], forwards.data(), forwards.size() * sizeof(LINEFORWARD));
    }
    const DWORD header[2] = {static_cast<DWORD>(bytes.size()), static_cast<DWORD>(entries.size())};
    std::memcpy(bytes.data(), header, sizeof header);
    return bytes;
}

}  // namespace vxtest
