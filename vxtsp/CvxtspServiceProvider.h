// The provider object of the provider library: its names, its classes and its plain dialing
// rules.
#pragma once

#include <string>

#include "framework/CServiceProvider.h"
#include "framework/CachedProfileDWord.h"
#include "vxtsp/CallSettings.h"

// Names the provider ("korvexTessivarTAPI", user interface "vxtapiui.dll") and the classes the
// framework makes for it (device "CvxtspDevice", line "CvxtspLine", call "CvxtspCall"), reports one
// line per configured user and no phone, and takes dialable numbers as they are typed.
//
// Lifetime: one instance, made at the library's load (vxtsp/ProviderInstance.cpp); it registers
// the provider's message classes with the message factory when made. Thread-safe: the
// overridden operations keep no state of their own; the kept `doE123` setting is read from any
// thread (CachedProfileDWord).
class CvxtspServiceProvider : public CServiceProvider, public CallSettings {
public:
    static constexpr std::u16string_view kProviderName = u"korvexTessivarTAPI";
    static constexpr std::u16string_view kUiLibraryName = u"vxtapiui.dll";

    CvxtspServiceProvider();
    ~CvxtspServiceProvider() override;

    // Interface
    LONG providerEnumDevices(DWORD providerId, DWORD* lineCount, DWORD* phoneCount,
                             HPROVIDER providerHandle, LINEEVENT lineCreateProc,
                             PHONEEVENT phoneCreateProc) override;
    LONG CheckDialableNumber(const DialCapabilities& caps, const WCHAR* text,
                             DialAddressList& addresses, const WCHAR* allowed = nullptr) override;
    std::u16string ConvertDialableToCanonical(const WCHAR* number,
                                              bool keepAccessCodes = false) override;

    // The `doE123` setting each new call reads: kept between reads while the registry shows no
    // change, so making a call reads no registry; a change by any process is seen by the next.
    bool IsE123Enabled() const override { return doE123_.Read() != 0; }

private:
    const CachedProfileDWord doE123_;
};
