// The current TAPI dialing location, as the provider formats canonical numbers with it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Types.h"

// One consistent reading of the dialing location. The defaults are those of a reset record.
struct LocationCodes {
    bool loaded = false;
    std::u16string CountryCode = u"1";
    std::u16string AreaCode;                    // the location's city code
    std::u16string InternationalCode = u"011";  // leading digits of the international rule
    std::u16string LocalAccessCode;             // digits only
    std::u16string LongDistanceAccessCode;      // digits only
    std::u16string DisableCallWaiting;          // digits, "#" and "*" only
    std::u16string NationalCode;                // leading digits of the long-distance rule
};

// The dialing location the provider object holds: the location id it follows (0 for the
// location TAPI marks as current) and the codes last read from TAPI.
//
// Load asks TAPI's application library ("TAPI32.DLL" in the system directory, loaded for each
// load and freed after it) through lineGetTranslateCapsA and lineGetCountryA.
//
// Thread-safe. Server threads read while TAPI's threads reload: readers take a Snapshot (an
// immutable record, swapped whole under `mutex_`), so a reader never sees half a load. Loads
// are serialised by `loadMutex_`, held while TAPI is asked; nothing else takes it.
class LOCATIONINFO {
public:
    LOCATIONINFO();

    // Reads the location from TAPI. On failure the record is reset and false returned; a
    // location id that TAPI does not list gives a loaded record with the reset values.
    bool Load();
    // Back to the defaults, not loaded; the location id is kept.
    void Reset();
    bool IsLoaded() const;

    DWORD GetCurrentLocation() const;
    void SetCurrentLocation(DWORD locationId);

    std::shared_ptr<const LocationCodes> Snapshot() const;
    // Replaces the codes (a load's result, or fixed codes a caller decides).
    void Install(LocationCodes codes);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const LocationCodes> codes_;  // guarded by mutex_
    DWORD locationId_ = 0;                        // guarded by mutex_
    std::mutex loadMutex_;
};
