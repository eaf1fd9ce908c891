// A self-sized TAPI structure as TAPI hands it to a provider: `total` bytes announced in
// dwTotalSize, every byte (and a tail beyond) preset to a canary the provider must leave alone
// where it is not asked to write. Thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "tapi/TapiResults.h"

namespace vxtest {

class CanaryBuffer {
public:
    static constexpr BYTE kCanary = 0xA5;
    static constexpr std::size_t kTailBytes = 64;

    // The buffer holds at least the three size words, whatever `total` says.
    explicit CanaryBuffer(DWORD total)
        : total_(total), bytes_(std::max<std::size_t>(total, 12) + kTailBytes, kCanary) {
        std::memcpy(bytes_.data(), &total, sizeof(total));
    }

    template <typename Struct>
    Struct* As() {
        return reinterpret_cast<Struct*>(bytes_.data());
    }
    DWORD Total() const { return total_; }
    // The buffer's bytes, the tail beyond `total` included.
    std::span<const BYTE> Bytes() const { return bytes_; }
    DWORD DwordAt(std::size_t offset) const {
        DWORD value = 0;
        std::memcpy(&value, bytes_.data() + offset, sizeof(value));
        return value;
    }

    // Whether every byte from `from` on still holds the canary.
    bool UntouchedFrom(std::size_t from) const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes_.size())),
                           bytes_.end(), [](BYTE b) { return b == kCanary; });
    }

    // The UTF-16 text at offset/size, NULs included.
    std::u16string Text(DWORD offset, DWORD size) const {
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), bytes_.data() + offset, text.size() * 2);
        return text;
    }

private:
    DWORD total_;
    std::vector<BYTE> bytes_;
};

// The sizes a gather is asked with around a version's fixed part, and what it answers: too
// small for the sizes, too small by a word, exactly the fixed part, a few bytes of texts, roomy.
struct GatherSizeCase {
    DWORD total;
    LONG result;
};

inline std::vector<GatherSizeCase> GatherSizesAround(DWORD fixedSize) {
    return {{12, LINEERR_STRUCTURETOOSMALL},
            {fixedSize - 4, LINEERR_STRUCTURETOOSMALL},
            {fixedSize, 0},
            {fixedSize + 6, 0},  // room for a part of the texts only
            {4096, 0}};
}

}  // namespace vxtest
