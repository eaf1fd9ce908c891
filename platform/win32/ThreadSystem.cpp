#include "platform/ThreadSystem.h"

#include "platform/WideText.h"
#include "platform/win32/Win32Api.h"

namespace platform::detail {
namespace {

// SetThreadDescription (Windows 10 1607 and later), looked up by name: the toolchain's headers
// do not declare it, and an older system does not have it.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, const wchar_t*);

SetThreadDescriptionFunction FindSetThreadDescription() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

DWORD SystemThreadId() { return static_cast<DWORD>(::GetCurrentThreadId()); }

void NameCurrentThread(const std::string& name) {
    static const SetThreadDescriptionFunction setDescription = FindSetThreadDescription();
    if (setDescription == nullptr) return;
    const std::u16string wide = Utf8ToUtf16(name);
    setDescription(::GetCurrentThread(), win32::AsWin32(wide));
}

}  // namespace platform::detail
