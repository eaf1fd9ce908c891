#include "tests/tapi/ProviderMachine.h"

#include <string_view>

#include "platform/Registry.h"

namespace tapitest {

ProviderMachine::ProviderMachine(const std::string& file_name,
                                 const std::filesystem::path& library) {
    std::filesystem::create_symlink(std::filesystem::absolute(library),
                                    root_.SystemDirectory() / file_name);
}

namespace {

bool WriteDword(std::u16string_view path, std::u16string_view name, DWORD value) {
    platform::RegistryKey key;
    return platform::RegistryKey::Create(path, key) == ERROR_SUCCESS &&
           key.SetDword(name, value) == ERROR_SUCCESS;
}

}  // namespace

bool WriteProviderProfile(DWORD lineCount) {
    constexpr std::u16string_view kProfileKey =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\korvexTessivarTAPI";
    return WriteDword(kProfileKey, u"UseTspUI", 1) &&
           WriteDword(std::u16string(kProfileKey) + u"\\Device1", u"LineCount", lineCount);
}

}  // namespace tapitest
