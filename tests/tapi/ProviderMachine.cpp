#include "tests/tapi/ProviderMachine.h"

#include <string_view>

#include "tests/support/ProviderDataWriter.h"

namespace tapitest {

ProviderMachine::ProviderMachine(const std::string& file_name,
                                 const std::filesystem::path& library) {
    std::filesystem::create_symlink(std::filesystem::absolute(library),
                                    root_.SystemDirectory() / file_name);
}

bool WriteProviderProfile(DWORD lineCount, DWORD providerId) {
    // The lines the framework would make by default: no address, the permanent ids of their
    // positions, the switched network's protocol.
    vxtest::StoredDevice device{.providerId = providerId};
    for (DWORD index = 0; index < lineCount; ++index) {
        device.lines.push_back(
            {.permanentId = ((index + 1) << 16) | device.providerId, .protocol = TAPIPROTOCOL_PSTN});
    }
    return vxtest::WriteProviderData(u"korvexTessivarTAPI", device);
}

}  // namespace tapitest
