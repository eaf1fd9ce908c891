// The media-control lists of one lineSetMediaControl, shared by requests, addresses and calls.
#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "framework/RefPtr.h"
#include "platform/Types.h"
#include "tapi/TapiStructs.h"

// Owned copies of TAPI's four media-control lists, each in TAPI's order. Reference-counted:
// made with one reference (Make); an RTSetMediaControl request, an address and a call each
// hold one; the last Release frees the record.
//
// Thread-safe count; the lists are filled by Make before the record is shared and only read
// afterwards.
class MediaControlInfo {
public:
    static RefPtr<MediaControlInfo> Make(std::span<const LINEMEDIACONTROLDIGIT> digits,
                                         std::span<const LINEMEDIACONTROLMEDIA> media,
                                         std::span<const LINEMEDIACONTROLTONE> tones,
                                         std::span<const LINEMEDIACONTROLCALLSTATE> callStates) {
        auto* info = new MediaControlInfo;
        info->digits.assign(digits.begin(), digits.end());
        info->media.assign(media.begin(), media.end());
        info->tones.assign(tones.begin(), tones.end());
        info->callStates.assign(callStates.begin(), callStates.end());
        return RefPtr<MediaControlInfo>::Adopt(info);
    }

    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    LONG RefCount() const { return refCount_.load(std::memory_order_acquire); }

    std::vector<LINEMEDIACONTROLDIGIT> digits;
    std::vector<LINEMEDIACONTROLMEDIA> media;
    std::vector<LINEMEDIACONTROLTONE> tones;
    std::vector<LINEMEDIACONTROLCALLSTATE> callStates;

private:
    MediaControlInfo() = default;
    ~MediaControlInfo() = default;

    std::atomic<LONG> refCount_{1};
};
