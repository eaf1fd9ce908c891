// Starting an in-process provider the way TAPI starts it, for fuzzers that keep one provider
// for their whole run.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "tapi/Tspi.h"

namespace vxfuzz {

inline void WriteProfileValue(const std::u16string& path, std::u16string_view name, DWORD value) {
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(path, key) != ERROR_SUCCESS) std::abort();
    if (key.SetDword(name, value) != ERROR_SUCCESS) std::abort();
}

// Writes the telephony profile of `providerName` for one line and no phone, then enumerates,
// initialises the provider with its lines from `lineBase` and opens the first line with
// `lineEvent`; aborts on any failure. The driver handle of the open line.
inline HDRVLINE StartProviderWithOneLine(std::u16string_view providerName, DWORD providerId,
                                         DWORD lineBase, ASYNC_COMPLETION completion,
                                         LINEEVENT lineEvent) {
    const std::u16string base =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\" + std::u16string(providerName);
    const std::string number = std::to_string(providerId);
    const std::u16string device = base + u"\\Device" + std::u16string(number.begin(), number.end());
    WriteProfileValue(base, u"UseTspUI", 1);
    WriteProfileValue(device, u"LineCount", 1);
    WriteProfileValue(device, u"PhoneCount", 0);
    DWORD lines = 0;
    DWORD phones = 0;
    DWORD options = 0;
    HDRVLINE line = nullptr;
    if (TSPI_providerEnumDevices(providerId, &lines, &phones, nullptr, nullptr, nullptr) != 0 ||
        TSPI_providerInit(TAPI_CURRENT_VERSION, providerId, lineBase, 0, lines, phones, completion,
                          &options) != 0 ||
        TSPI_lineOpen(lineBase, reinterpret_cast<HTAPILINE>(0x10), &line, TAPI_CURRENT_VERSION,
                      lineEvent) != 0) {
        std::abort();
    }
    return line;
}

}  // namespace vxfuzz
