// A sized, owned copy of a block of bytes TAPI handed over.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/Types.h"

// User-user information, call data, display text and the like, copied out of TAPI's buffer so
// that a request keeps them after the TAPI call has returned. A block of size 0 (or no block)
// is an invalid, empty copy.
//
// Value type; thread-compatible.
class SIZEDDATA {
public:
    SIZEDDATA() = default;
    // Copies `size` bytes at `data`; nothing when either is 0/null.
    SIZEDDATA(const void* data, DWORD size) {
        if (data == nullptr || size == 0) return;
        const auto* bytes = static_cast<const BYTE*>(data);
        bytes_.assign(bytes, bytes + size);
        valid_ = true;
    }
    explicit SIZEDDATA(std::span<const BYTE> bytes) : SIZEDDATA(bytes.data(), static_cast<DWORD>(bytes.size())) {}

    bool IsValid() const { return valid_; }
    DWORD GetSize() const { return static_cast<DWORD>(bytes_.size()); }
    const BYTE* GetPtr() const { return valid_ ? bytes_.data() : nullptr; }
    std::span<const BYTE> Bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
    bool valid_ = false;
};
