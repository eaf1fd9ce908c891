// A minimal user-interface library for a provider: the three TUISPI functions, recording what
// TAPI asked (TestUiLibrary.h).
#include <cstring>
#include <string>
#include <vector>

#include "client/ApiClient.h"
#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "client/SetupValue.h"
#include "framework/UIDataBlock.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/ProviderListReader.h"
#include "tapi/Tapi32.h"
#include "tests/support/TestUiLibrary.h"

// Marks the three TUISPI entry points as unmangled C symbols that stay visible outside the shared
// object, so that they can be found by name when the library is loaded.
#define TUISPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

platform::RegistryKey RecordKey() {
    platform::RegistryKey key;
    (void)platform::RegistryKey::Create(vxtest::kTestUiKeyPath, key);
    return key;
}

// Reads the whole Calls list, appends one entry and writes it back, so entries keep the order of
// the calls; this read-then-write is not atomic across processes.
void Record(std::u16string call) {
    const platform::RegistryKey key = RecordKey();
    std::vector<std::u16string> calls;
    (void)key.GetMultiString(u"Calls", calls);
    calls.push_back(std::move(call));
    (void)key.SetMultiString(u"Calls", calls);
}

// The value starts at 0, which is the answer the header gives for an absent result value.
LONG ConfiguredResult(std::u16string_view name) {
    DWORD value = 0;
    (void)RecordKey().GetDword(name, value);
    return static_cast<LONG>(value);
}

// Sends dialog data to the running provider through TAPI's callback, for the provider instance
// and for the line of device id DialogLine, and records the answers.
void AskProviderId(TUISPIDLLCALLBACK callback, DWORD permanentId) {
    const platform::RegistryKey key = RecordKey();
    UIDataBlock block{UIDATA_GET_PROVIDER_ID, 0};
    // The first request asks about the provider instance, addressed by its permanent id.
    const LONG result = callback(permanentId, TUISPIDLL_OBJECT_PROVIDERID, &block, sizeof block);
    (void)key.SetDword(u"DialogResult", static_cast<DWORD>(result));
    DWORD line = 0;
    (void)key.GetDword(u"DialogLine", line);
    // The second request addresses a line by device id; TAPI's answer is written back into
    // `lineBlock`.
    UIDataBlock lineBlock{UIDATA_GET_PERMANENT_ID, line};
    const LONG lineResult = callback(line, TUISPIDLL_OBJECT_LINEID, &lineBlock, sizeof lineBlock);
    (void)key.SetDword(u"LineDialogResult", static_cast<DWORD>(lineResult));
    (void)key.SetDword(u"LineDialogReply",
                       lineBlock.dwCode == UIDATA_PERMANENT_ID ? lineBlock.dwValue : 0);
}

// Whether TAPI lists the provider's library, asked through the narrow list.
bool ProviderListed() {
    const platform::Module tapi = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
    const auto getList =
        reinterpret_cast<PFN_lineGetProviderList>(tapi.Symbol("lineGetProviderList"));
    if (getList == nullptr) return false;
    std::vector<BYTE> buffer(4096);
    // LINEPROVIDERLIST begins with its total size, so the buffer's first DWORD tells TAPI it has
    // 4096 bytes to fill.
    const auto total = static_cast<DWORD>(buffer.size());
    std::memcpy(buffer.data(), &total, sizeof total);
    // A nonzero result means the list could not be read, and this counts as not listed.
    if (getList(TAPI_VERSION2_0, reinterpret_cast<LINEPROVIDERLIST*>(buffer.data())) != 0) {
        return false;
    }
    const auto listed = tapi::ReadProviderList(buffer, tapi::ListTextWidth::kNarrow);
    if (!listed) return false;
    for (const tapi::ListedProvider& provider : *listed) {
        // Only the file name part is compared, ignoring case, so a listing that carries a
        // directory still matches.
        if (platform::EqualsNoCase(tapi::FileNamePart(provider.fileName), u"vxtapi.tsp")) {
            return true;
        }
    }
    return false;
}

// Splits on ':' without keeping a trailing empty piece. For example, "u:p:s" gives three pieces,
// while "u:p:" gives only "u" and "p".
std::vector<std::u16string> Pieces(const std::u16string& text) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t colon = text.find(u':', start);
        pieces.push_back(text.substr(start, colon - start));
        if (colon == std::u16string::npos) break;
        start = colon + 1;
    }
    return pieces;
}

// The silent install's login with the preset credentials.
void ConsumeSetup() {
    std::optional<std::u16string> setup = korvex::ReadProtectedSetup();
    if (!setup) return;
    const std::vector<std::u16string> pieces = Pieces(*setup);
    // Anything other than exactly three pieces leaves the setup value untouched and logs nobody
    // in.
    if (pieces.size() != 3) return;
    const korvex::ApiClient client(pieces[2], pieces[0], pieces[1], u"0123456789ABCDEF", 1);
    const korvex::ApiToken token = client.Authenticate();
    if (token.valid) (void)korvex::WriteApiToken(token.token);
    (void)RecordKey().SetString(u"SetupUser", pieces[0]);
    platform::RegistryKey provider;
    if (platform::RegistryKey::Open(korvex::kProviderKeyPath, provider) == ERROR_SUCCESS) {
        (void)provider.DeleteValue(korvex::kSetupValueName);
    }
}

std::u16string Call(std::string_view name, DWORD permanentId) {
    return platform::Utf8ToUtf16(std::string(name) + " " + std::to_string(permanentId));
}

}  // namespace

TUISPI_EXPORT LONG TUISPI_providerInstall(TUISPIDLLCALLBACK callback, HWND /*owner*/,
                                          DWORD permanentId) {
    Record(Call("install", permanentId));
    (void)RecordKey().SetDword(u"ListedDuringInstall", ProviderListed() ? 1 : 0);
    AskProviderId(callback, permanentId);
    const LONG result = ConfiguredResult(u"InstallResult");
    // Setup is consumed only on a successful install, so a configured failure leaves the protected
    // value in place for a later attempt.
    if (result == 0) ConsumeSetup();
    return result;
}

TUISPI_EXPORT LONG TUISPI_providerRemove(TUISPIDLLCALLBACK callback, HWND /*owner*/,
                                         DWORD permanentId) {
    Record(Call("remove", permanentId));
    AskProviderId(callback, permanentId);
    return ConfiguredResult(u"RemoveResult");
}

TUISPI_EXPORT LONG TUISPI_providerConfig(TUISPIDLLCALLBACK callback, HWND /*owner*/,
                                         DWORD permanentId) {
    Record(Call("config", permanentId));
    AskProviderId(callback, permanentId);
    return ConfiguredResult(u"ConfigResult");
}
