// A checked, owned copy of TAPI's LINECALLPARAMS.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Types.h"
#include "tapi/TapiStructs.h"

// The bytes of one LINECALLPARAMS block (fixed part and variable parts) copied out of TAPI's
// buffer, so that a request keeps its call parameters after the TAPI call has returned.
//
// Make copies only a block whose every variable part (offset and size) lies inside its
// dwTotalSize and whose every text part ends with a NUL inside the part. The copy is at least
// sizeof(LINECALLPARAMS) long, zero beyond the caller's dwTotalSize, so fields of versions
// newer than the caller's read 0; dwTotalSize keeps the caller's value.
//
// Move-only; thread-compatible.
class CallParamsCopy {
public:
    // The smallest LINECALLPARAMS TAPI hands over (its TAPI 1.4 fixed part).
    static constexpr std::size_t kMinimumSize =
        offsetof(LINECALLPARAMS, dwPredictiveAutoTransferStates);

    // 0 and the copy in `copy`; LINEERR_INVALPOINTER for null, LINEERR_STRUCTURETOOSMALL for a
    // block below kMinimumSize, LINEERR_INVALCALLPARAMS for a part outside the block or an
    // unterminated text; `copy` is left empty on error.
    [[nodiscard]] static LONG Make(const LINECALLPARAMS* params, CallParamsCopy& copy);
    // The checks of Make without the copy.
    [[nodiscard]] static LONG Check(const LINECALLPARAMS* params);

    CallParamsCopy() = default;
    CallParamsCopy(CallParamsCopy&&) noexcept = default;
    CallParamsCopy& operator=(CallParamsCopy&&) noexcept = default;

    // A deep copy of another copy.
    CallParamsCopy Clone() const;

    bool IsEmpty() const { return words_ == nullptr; }
    LINECALLPARAMS* Get() { return reinterpret_cast<LINECALLPARAMS*>(words_.get()); }
    const LINECALLPARAMS* Get() const {
        return reinterpret_cast<const LINECALLPARAMS*>(words_.get());
    }
    // Bytes held (at least sizeof(LINECALLPARAMS)).
    std::size_t Size() const { return wordCount_ * sizeof(DWORD); }

private:
    std::unique_ptr<DWORD[]> words_;  // DWORD storage keeps the fields aligned
    std::size_t wordCount_ = 0;
};
