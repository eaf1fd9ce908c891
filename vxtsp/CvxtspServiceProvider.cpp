/*
 * Builds the provider under its names, tells the framework which classes to make for device, line
 * and call, and registers the provider's message classes; the destructor calls Shutdown. Device
 * enumeration keeps the base class's work, then reports lines from the UserCount setting and no
 * phones. A dialable text becomes one address, kept as typed except that it is cut at its first
 * line feed when the line cannot take several addresses. The canonical form of a number is its
 * text unchanged.
 */
#include "vxtsp/CvxtspServiceProvider.h"

#include <google/protobuf/message_lite.h>  // GOOGLE_PROTOBUF_VERIFY_VERSION

#include "client/MessageFactory.h"
#include "client/RegistryPaths.h"
#include "client/Settings.h"
#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

CvxtspServiceProvider::CvxtspServiceProvider()
    : CServiceProvider(std::u16string(kProviderName), std::u16string(kUiLibraryName)),
      doE123_(std::u16string(korvex::kSettingsKeyPath), u"doE123") {
    // Stops at construction if the protobuf headers compiled in do not match the linked protobuf
    // library.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    SetLineClassName("CvxtspLine");
    SetDeviceClassName("CvxtspDevice");
    SetCallClassName("CvxtspCall");
    korvex::RegisterProviderMessageClasses(korvex::MessageFactory::Instance());
}

// The protobuf runtime is shared by every library of the process (kxproto): it is not shut down
// here.
CvxtspServiceProvider::~CvxtspServiceProvider() { Shutdown(); }

LONG CvxtspServiceProvider::providerEnumDevices(DWORD providerId, DWORD* lineCount,
                                                DWORD* phoneCount, HPROVIDER providerHandle,
                                                LINEEVENT lineCreateProc,
                                                PHONEEVENT phoneCreateProc) {
    const LONG result = CServiceProvider::providerEnumDevices(
        providerId, lineCount, phoneCount, providerHandle, lineCreateProc, phoneCreateProc);
    // A failure of the base comes back unchanged, and the counts it left are not overwritten.
    if (result != 0) return result;
    // One line per configured user, whatever the profile says.
    *lineCount = korvex::ReadSettingDword(u"UserCount");
    *phoneCount = 0;
    return 0;
}

LONG CvxtspServiceProvider::CheckDialableNumber(const DialCapabilities& caps, const WCHAR* text,
                                                DialAddressList& addresses,
                                                const WCHAR* /*allowed*/) {
    if (text == nullptr) return LINEERR_INVALPOINTER;
    std::u16string number(text);
    // A '?' anywhere rejects the whole text before any split, even one after a line feed.
    if (number.find(u'?') != std::u16string::npos) return LINEERR_DIALPROMPT;
    const std::size_t lineFeed = number.find(u'\n');
    // With "123\n456" and flags lacking LINEDEVCAPFLAGS_MULTIPLEADDR, only "123" is kept; without
    // any flags the line feed stays in the number.
    if (lineFeed != std::u16string::npos && caps.lineDevCapFlags &&
        (*caps.lineDevCapFlags & LINEDEVCAPFLAGS_MULTIPLEADDR) == 0) {
        TraceGeneral(u"Multiple addresses listed in dialable address, ignoring all but first.\n");
        number.resize(lineFeed);
    }
    // The number goes to the server as typed: no character is removed or checked.
    DIALADDRESS address;
    address.number = std::move(number);
    addresses.push_back(std::move(address));
    return 0;
}

std::u16string CvxtspServiceProvider::ConvertDialableToCanonical(const WCHAR* number,
                                                                 bool /*keepAccessCodes*/) {
    // A null pointer gives an empty string rather than an error.
    return number != nullptr ? std::u16string(number) : std::u16string();
}
