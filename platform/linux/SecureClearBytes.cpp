// SecureClearBytes on Linux: explicit_bzero, which the compiler may not leave out.
#include <string.h>

#include "platform/SecureClear.h"

namespace platform {

void SecureClearBytes(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace platform
