// The names of machine locks, the same on every system.
#include <algorithm>
#include <cctype>

#include "platform/MachineLock.h"

namespace platform {

bool MachineLock::IsValidName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

}  // namespace platform
