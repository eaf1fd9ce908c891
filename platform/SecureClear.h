// Overwriting secrets (passwords, the installer's credentials) before their memory is let go, so
// no copy of them stays behind in freed memory. Thread-compatible: clears the caller's object.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Overwrites every character the text's buffer holds (its whole capacity) with zeros in a way
// the compiler may not leave out, then empties the text.
void SecureClear(std::string& text);
void SecureClear(std::u16string& text);
// Overwrites `size` bytes at `data` with zeros the same way.
void SecureClearBytes(void* data, std::size_t size);

}  // namespace platform
