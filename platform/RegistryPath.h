// Private to platform/: the key paths of RegistryKey, read the same way on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a backslash-separated path into its components. False when a component is empty
// (a leading, trailing or doubled backslash); an empty path has no components.
bool SplitRegistryPath(std::u16string_view path, std::vector<std::u16string_view>& components);

// `relative` below `base`, either of which may be empty.
std::u16string JoinRegistryPath(const std::u16string& base, std::u16string_view relative);

}  // namespace platform
