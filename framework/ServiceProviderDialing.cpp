// The provider object's dialable-address operations and its dialing location.
#include "framework/CServiceProvider.h"
#include "framework/CanonicalNumber.h"
#include "framework/ForwardList.h"
#include "framework/Trace.h"
#include "platform/WideText.h"
#include "tapi/TapiResults.h"
#include "tapi/TapiStructs.h"

namespace {

// Keeps a null pointer, which gives nullopt, apart from an empty text, which gives an empty view;
// callers rely on that difference.
std::optional<std::u16string_view> TextOf(const WCHAR* text) {
    if (text == nullptr) return std::nullopt;
    return std::u16string_view(text, platform::WideLength(text));
}

}  // namespace

LONG CServiceProvider::CheckDialableNumber(const DialCapabilities& caps, const WCHAR* text,
                                           DialAddressList& addresses, const WCHAR* allowed) {
    // A null allowed set falls back to kDefaultDialableChars.
    const std::u16string_view allowedSet =
        allowed != nullptr ? std::u16string_view(allowed) : kDefaultDialableChars;
    try {
        return ParseDialableAddresses(TextOf(text), caps, allowedSet, addresses);
    } catch (const std::bad_alloc&) {
        // The list is cleared so that an allocation failure partway through parsing never leaves a
        // partial list for the caller.
        addresses.clear();
        return LINEERR_NOMEM;
    }
}

LONG CServiceProvider::CheckDialableAddress(const DialCapabilities& caps, const WCHAR* text,
                                            DialAddressList& addresses) {
    addresses.clear();
    // Unlike CheckDialableNumber, which passes a null text on as nullopt, this rejects both null
    // and empty text before any parsing.
    if (text == nullptr || *text == u'\0') return LINEERR_INVALADDRESS;
    return CheckDialableNumber(caps, text, addresses);
}

std::u16string CServiceProvider::GetDialableDigits(const WCHAR* text, const WCHAR* extra) {
    if (text == nullptr) return std::u16string();
    // A null extra set is treated as no extra characters.
    return DialableDigits(*TextOf(text), extra != nullptr ? *TextOf(extra) : u"");
}

std::u16string CServiceProvider::ConvertDialableToCanonical(const WCHAR* number,
                                                            bool keepAccessCodes) {
    if (number == nullptr) return std::u16string();
    const std::u16string_view text = *TextOf(number);
    // A number starting with '+' is taken as canonical already. A number is also returned as given
    // when there is no location information object.
    if (text.starts_with(u'+') || !locationInfo_) return std::u16string(text);
    // The location information is loaded on first use; if loading fails, the failure is traced and
    // the number comes back unchanged.
    if (!locationInfo_->IsLoaded() && !locationInfo_->Load()) {
        Trace(trace_level::kProblems,
              u"Failed to load LOCATIONINFO from TAPI; cannot format canonical numbers.");
        return std::u16string(text);
    }
    return FormatCanonical(text, keepAccessCodes, *locationInfo_->Snapshot());
}

std::u16string CServiceProvider::SplitCountryCode(std::u16string_view digits) {
    return CountryCodeOf(digits);
}

std::u16string CServiceProvider::SplitAreaCode(std::u16string_view country,
                                               std::u16string& digits) {
    // Splits using the current location snapshot.
    return SplitAreaCodeWith(country, digits, *locationInfo_->Snapshot());
}

bool CServiceProvider::AreAllValuesInSet(DWORD a, DWORD b, DWORD c, DWORD x, DWORD y, DWORD z) {
    // Each of a, b and c must equal one of x, y or z. For example, a=1, b=2, c=1 with x=1, y=2,
    // z=5 gives true, and c=3 would give false.
    auto inSet = [&](DWORD value) { return value == x || value == y || value == z; };
    return inSet(a) && inSet(b) && inSet(c);
}

LONG CServiceProvider::BuildForwardList(ForwardTarget& line, const DialCapabilities& caps,
                                        DRV_REQUESTID requestId, const LINEFORWARDLIST* forwardList,
                                        DWORD ringCount, HTAPICALL consultCall,
                                        HDRVCALL* driverConsultCall,
                                        const LINECALLPARAMS* callParams) {
    try {
        // The consult call handle is cleared first, so every early error return leaves it null.
        if (driverConsultCall != nullptr) *driverConsultCall = nullptr;
        CallParamsCopy params;
        // Call parameters are copied and given defaults only when the address has capability flags
        // and parameters were passed; otherwise params stays empty.
        if (caps.addressCapFlags && callParams != nullptr) {
            if (LONG result = CallParamsCopy::Make(callParams, params)) return result;
            if (LONG result = line.ApplyCallParamDefaults(*params.Get())) return result;
        }
        ForwardEntryList entries;
        // Each forward entry's address is checked with the same capabilities and the default
        // dialable set.
        const DialableParser parse = [&](const std::u16string& text, DialAddressList& out) {
            return CheckDialableNumber(caps, text.c_str(), out);
        };
        if (LONG result = ReadForwardList(forwardList, parse, entries)) return result;
        const LONG result = line.Forward(requestId, std::move(entries), ringCount, consultCall,
                                         driverConsultCall, std::move(params));
        // A result that is neither 0 nor the request id is an error, so any consult call handle
        // that Forward may have set is cleared again.
        if (result != 0 && result != static_cast<LONG>(requestId) && driverConsultCall != nullptr) {
            *driverConsultCall = nullptr;
        }
        return result;
    } catch (const std::bad_alloc&) {
        return LINEERR_NOMEM;
    }
}
