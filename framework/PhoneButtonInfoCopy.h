// A checked, owned copy of TAPI's PHONEBUTTONINFO.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Types.h"
#include "tapi/TapiStructs.h"

// The bytes of one PHONEBUTTONINFO block (fixed part, button text, device-specific part) copied
// out of TAPI's buffer, so that a phoneSetButtonInfo request keeps them after the TAPI call has
// returned. Only a block whose parts lie inside its dwTotalSize is copied; the copy is at least
// sizeof(PHONEBUTTONINFO) long, zero beyond the caller's dwTotalSize.
//
// Move-only; thread-compatible.
class PhoneButtonInfoCopy {
public:
    // The smallest PHONEBUTTONINFO TAPI hands over (without the 1.4 dwButtonState).
    static constexpr std::size_t kMinimumSize = offsetof(PHONEBUTTONINFO, dwButtonState);

    // 0 and the copy in `copy`; PHONEERR_INVALPOINTER for null, PHONEERR_STRUCTURETOOSMALL for
    // a block below kMinimumSize, PHONEERR_INVALPARAM for a part outside the block; `copy` is
    // left empty on error.
    [[nodiscard]] static LONG Make(const PHONEBUTTONINFO* info, PhoneButtonInfoCopy& copy);

    PhoneButtonInfoCopy() = default;
    PhoneButtonInfoCopy(PhoneButtonInfoCopy&&) noexcept = default;
    PhoneButtonInfoCopy& operator=(PhoneButtonInfoCopy&&) noexcept = default;

    bool IsEmpty() const { return words_ == nullptr; }
    const PHONEBUTTONINFO* Get() const {
        return reinterpret_cast<const PHONEBUTTONINFO*>(words_.get());
    }
    std::size_t Size() const { return wordCount_ * sizeof(DWORD); }

private:
    std::unique_ptr<DWORD[]> words_;  // DWORD storage keeps the fields aligned
    std::size_t wordCount_ = 0;
};
