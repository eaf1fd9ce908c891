// SecureClearBytes on Windows: SecureZeroMemory, which the compiler may not leave out.
#include "platform/SecureClear.h"

#include "platform/win32/Win32Api.h"

namespace platform {

void SecureClearBytes(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }

}  // namespace platform
