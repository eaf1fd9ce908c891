// Private to platform/win32: the exported names of a loaded PE image (a DLL or program).
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// The names of the export directory of the image loaded at `base` (an HMODULE), sorted and
// without duplicates. Every address is checked against the image's size, so a damaged
// directory yields what lies inside the image, never a read outside it. Empty when the image
// has no export directory.
std::vector<std::string> ReadPeExports(const void* base);

}  // namespace platform::win32
