// The connection map's entries come from the hosting process's environment and command line:
// reading them never crashes, and every entry read is well formed and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/ConnectionMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mappings = platform::net::ParseConnectionMappings(text);
    if (!mappings) return 0;
    for (const auto& mapping : *mappings) {
        if (mapping.host.empty() || mapping.port == 0 || mapping.target.port == 0) std::abort();
        if (mapping.host.find_first_of(":=,\r\n ") != std::string::npos) std::abort();
        const auto again =
            platform::net::ParseConnectionMapping(platform::net::FormatConnectionMapping(mapping));
        if (!again || !(*again == mapping)) std::abort();
    }
    return 0;
}
