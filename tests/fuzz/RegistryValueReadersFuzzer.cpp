// The registry's typed readers and the settings and token readers over values of any type and
// any bytes: they never crash, and each gives either its documented result or its empty one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"
#include "client/Settings.h"
#include "platform/Registry.h"
#include "tests/fuzz/MemoryMachineRoot.h"

namespace {

constexpr DWORD kTypes[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                            REG_DWORD, REG_MULTI_SZ, REG_QWORD,     0xFFFFFFFF};

void Check(bool condition) {
    if (!condition) std::abort();
}

bool HasNul(const std::u16string& text) { return text.find(u'\0') != std::u16string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One store for the whole run (in memory-backed storage where there is some), its keys
    // opened once.
    (void)fuzz::MemoryMachineRoot();
    static platform::RegistryKey settings;
    static platform::RegistryKey token;
    if (!settings.IsOpen() &&
        (platform::RegistryKey::Create(korvex::kSettingsKeyPath, settings) != ERROR_SUCCESS ||
         platform::RegistryKey::Create(korvex::kTelephonyTokenKeyPath, token) != ERROR_SUCCESS)) {
        std::abort();
    }
    if (size == 0) return 0;
    const DWORD type = kTypes[data[0] % std::size(kTypes)];
    const std::span<const BYTE> bytes(data + 1, size - 1);

    if (settings.SetValue(u"Server", type, bytes) != ERROR_SUCCESS ||
        token.SetValue(korvex::kApiTokenValueName, type, bytes) != ERROR_SUCCESS) {
        std::abort();
    }

    std::u16string text;
    if (settings.GetString(u"Server", text) == ERROR_SUCCESS) Check(!HasNul(text));
    std::vector<std::u16string> texts;
    if (settings.GetMultiString(u"Server", texts) == ERROR_SUCCESS) {
        for (const auto& one : texts) Check(!one.empty() && !HasNul(one));
    }
    DWORD dword = 0;
    Check((settings.GetDword(u"Server", dword) == ERROR_SUCCESS) ==
          (type == REG_DWORD && bytes.size() == 4));
    std::uint64_t qword = 0;
    Check((settings.GetQword(u"Server", qword) == ERROR_SUCCESS) ==
          (type == REG_QWORD && bytes.size() == 8));
    std::vector<BYTE> binary;
    (void)settings.GetBinary(u"Server", binary);

    // A fixed buffer smaller than the value: ERROR_MORE_DATA with the size needed.
    BYTE small[3] = {};
    DWORD smallSize = sizeof(small);
    const LONG fixed = settings.QueryValue(u"Server", nullptr, small, &smallSize);
    Check(bytes.size() <= sizeof(small) ? fixed == ERROR_SUCCESS && smallSize == bytes.size()
                                        : fixed == ERROR_MORE_DATA && smallSize == bytes.size());

    const std::u16string setting = korvex::ReadSettingString(u"Server");
    Check(setting.size() * 2 <= korvex::kSettingTextBufferBytes && !HasNul(setting));
    if (type != REG_SZ && type != REG_MULTI_SZ) Check(setting.empty());
    if (type != REG_DWORD || bytes.size() != 4) Check(korvex::ReadSettingDword(u"Server") == 0);

    const std::string stored = korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath);
    Check(type == REG_BINARY ? stored == std::string(bytes.begin(), bytes.end()) : stored.empty());
    return 0;
}
