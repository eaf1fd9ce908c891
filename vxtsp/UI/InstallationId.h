// The workstation's installation id: the value InstallationId of the settings key, or a new
// identifier when none is stored, as 32 hexadecimal digits without braces or dashes. A new id is
// not written here (SaveSettings stores it), so until a configuration is saved each call makes
// another. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vxtspui {

std::u16string GetInstallationId();

// `text` without its braces and dashes.
std::u16string StripGuidPunctuation(std::u16string_view text);

}  // namespace vxtspui
