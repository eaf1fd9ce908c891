// The parts of platform::Module that are the same on every system.
#include "platform/Module.h"

namespace platform {

std::vector<std::string> Module::ExportedNames(std::span<const std::string_view> names) const {
    std::vector<std::string> exported;
    for (std::string_view name : names) {
        std::string text(name);
        if (Exports(text.c_str())) exported.push_back(std::move(text));
    }
    return exported;
}

}  // namespace platform
