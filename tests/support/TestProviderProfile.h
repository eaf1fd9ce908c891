// The telephony profile of the tests' providers (named "TestProvider"), written as TAPI's
// installation writes a provider's: provider-wide values, or a device's below "DeviceN".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace vxtest {

// Writes the DWORD `name` for `providerId` (0: provider-wide); a failed write fails the test.
inline void WriteTestProviderProfile(DWORD providerId, std::u16string_view name, DWORD value) {
    std::u16string path = u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\TestProvider";
    if (providerId != 0) {
        path += u"\\Device";
        for (char digit : std::to_string(providerId)) path += static_cast<char16_t>(digit);
    }
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Create(path, key), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword(name, value), ERROR_SUCCESS);
}

}  // namespace vxtest
