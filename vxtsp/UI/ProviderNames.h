// The names under which the user-interface library finds its provider and its settings.
#pragma once

#include <string_view>

#include "framework/ProviderProfile.h"
#include "vxtsp/CvxtspServiceProvider.h"

namespace vxtspui {

// The provider's name: its key below the telephony key, and the key of its users below the
// settings key.
inline constexpr std::u16string_view kProviderName = CvxtspServiceProvider::kProviderName;
// The provider library's file, as TAPI lists it.
inline constexpr std::u16string_view kProviderFileName = u"vxtapi.tsp";

// HKEY_LOCAL_MACHINE's telephony key, which lists the provider instances ("Device%ld").
using tsplib::kTelephonyKeyPath;

}  // namespace vxtspui
