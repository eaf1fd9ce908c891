/*
 * Splits key paths into components and joins a base path with a relative one, giving the path
 * forms RegistryKey uses.
 */
#include "platform/RegistryPath.h"

namespace platform {

bool SplitRegistryPath(std::u16string_view path, std::vector<std::u16string_view>& components) {
    components.clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(u'\\', start);
        // On the last component `end` is npos, so `end - start` is huge and substr takes the rest;
        // "A\\" gives an empty final component and false.
        const std::u16string_view component = path.substr(start, end - start);
        if (component.empty()) return false;
        components.push_back(component);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

std::u16string JoinRegistryPath(const std::u16string& base, std::u16string_view relative) {
    if (base.empty()) return std::u16string(relative);
    if (relative.empty()) return base;
    std::u16string joined = base;
    joined += u'\\';
    joined += relative;
    return joined;
}

}  // namespace platform
