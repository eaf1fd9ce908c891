/*
 * Checks the preset credentials of /install and keeps them stored only while the install runs.
 * CheckedSetupText rejects text that korvex::SetupTextProblem objects to, and wipes it first.
 * ScopedSetup::Store notes whether the provider's key existed and then writes the text. Its
 * destructor calls korvex::DeleteSetup, and when Store found no key, it also deletes the key if
 * the key is now empty.
 */
#include "installer/PresetCredentials.h"

#include "client/RegistryPaths.h"
#include "client/SetupValue.h"
#include "installer/CommandLine.h"
#include "installer/InstallerLog.h"
#include "platform/Registry.h"
#include "platform/SecureClear.h"
#include "platform/WideText.h"

namespace vxtspinstaller {
namespace {

// Deletes the provider's key when it holds nothing.
void DeleteProviderKeyWhenEmpty() {
    const std::u16string_view path = korvex::kProviderKeyPath;
    // Splits the path at its last backslash into the parent's path and the provider key's own
    // name.
    const std::size_t slash = path.rfind(u'\\');
    platform::RegistryKey parent;
    platform::RegistryKey provider;
    if (platform::RegistryKey::Open(path.substr(0, slash), parent) != ERROR_SUCCESS ||
        parent.OpenKey(path.substr(slash + 1), provider) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    // A failed query counts as not empty, so the key is kept.
    const bool empty =
        provider.QueryInfo(&subkeys, &values) == ERROR_SUCCESS && subkeys == 0 && values == 0;
    // The provider handle is closed before its key is deleted through the parent.
    provider.Close();
    if (empty) (void)parent.DeleteKey(path.substr(slash + 1));
}

}  // namespace

std::optional<std::u16string> CheckedSetupText(std::u16string_view extra) {
    std::optional<std::u16string> text = SetupTextOf(extra);
    if (!text) {
        LogError(u"vxtspinstaller: the second argument must be /options=USER:PASSWORD:SERVER");
        return std::nullopt;
    }
    if (const std::string problem = korvex::SetupTextProblem(*text); !problem.empty()) {
        LogError(u"vxtspinstaller: /options= cannot be used: %s", platform::Utf8ToUtf16(problem));
        platform::SecureClear(*text);
        return std::nullopt;
    }
    return text;
}

ScopedSetup::~ScopedSetup() {
    // Without a Store call, the destructor leaves the registry untouched.
    if (!stored_) return;
    (void)korvex::DeleteSetup();
    if (createdKey_) DeleteProviderKeyWhenEmpty();
}

LONG ScopedSetup::Store(std::u16string_view text) {
    platform::RegistryKey existing;
    // The key counts as created by this run only when it could not be opened before the write.
    createdKey_ = platform::RegistryKey::Open(korvex::kProviderKeyPath, existing) != ERROR_SUCCESS;
    existing.Close();
    const LONG result = korvex::WriteProtectedSetup(text);
    // A failed write may have made the key: it goes as well.
    stored_ = true;
    if (result != ERROR_SUCCESS) {
        LogError(u"vxtspinstaller: the credentials could not be stored, error=%ld", result);
    }
    return result;
}

}  // namespace vxtspinstaller
