// The names a provider library exports, in ordinal order, from tapi/TspiExportList.h. A host
// resolves these; the provider exports exactly these and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "tapi/TspiExportList.h"

namespace tapi {

#define TAPI_COUNT_PROVIDER_EXPORT(ret, member, name, params) +1
#define TAPI_PROVIDER_EXPORT_NAME(ret, member, name, params) std::string_view(#name),
inline constexpr std::size_t kProviderExportCount =
    0 VX_PROVIDER_EXPORTS(TAPI_COUNT_PROVIDER_EXPORT);
inline constexpr std::array<std::string_view, kProviderExportCount> kProviderExportNames = {
    VX_PROVIDER_EXPORTS(TAPI_PROVIDER_EXPORT_NAME)};
#undef TAPI_COUNT_PROVIDER_EXPORT
#undef TAPI_PROVIDER_EXPORT_NAME

static_assert(kProviderExportCount == 60, "57 TSPI functions and the three trace exports");

namespace detail {
constexpr bool IsStrictlyAscending(const auto& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (!(names[i - 1] < names[i])) return false;
    }
    return true;
}
}  // namespace detail

static_assert(detail::IsStrictlyAscending(kProviderExportNames),
              "export names must stay in ordinal order");

}  // namespace tapi
