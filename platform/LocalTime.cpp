/*
 * Converts with each platform's reentrant call into a local tm; a failed conversion gives no
 * value.
 */
#include "platform/LocalTime.h"

namespace platform {

std::optional<std::tm> LocalTime(std::time_t seconds) {
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &seconds) != 0) return std::nullopt;
#else
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
#endif
    return local;
}

}  // namespace platform
