// The provider library as the tests load it: its file name and the id TAPI gives it.
#pragma once

#include "platform/Types.h"

namespace vxtsptest {

inline constexpr const char* kProviderFile = "vxtapi.tsp";
inline constexpr DWORD kProviderId = 1;

}  // namespace vxtsptest
