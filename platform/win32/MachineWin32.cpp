// platform/MachineRoot.h on Windows: the system's own directories and facts. There is no
// machine root: the registry and event log are the system's, and so are its directories.
#include "platform/MachineRoot.h"
#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

using DirectoryQuery = UINT(WINAPI*)(wchar_t*, UINT);

std::optional<std::filesystem::path> QueryDirectory(DirectoryQuery query) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(length);  // the size it needs, its NUL included
    }
    return std::nullopt;
}

// RtlGetVersion's record (the system's OSVERSIONINFOW), declared where it is used as the
// function is looked up by name in ntdll.dll.
using RtlGetVersionFunction = Win32Long(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

std::optional<std::filesystem::path> MachineRoot() { return std::nullopt; }

std::optional<std::filesystem::path> WindowsDirectory() {
    return QueryDirectory(&::GetWindowsDirectoryW);
}

std::optional<std::filesystem::path> SystemDirectory() {
    return QueryDirectory(&::GetSystemDirectoryW);
}

std::optional<std::u16string> ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    Win32Dword size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size) || size == 0) return std::nullopt;
    return win32::FromWin32(name, size);
}

std::u16string OsVersionText() {
    // RtlGetVersion reports the real version; GetVersionEx reports what the program's manifest
    // claims to support.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion == nullptr) return {};
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion(&info) != 0) return {};
    const std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                             std::to_string(info.dwMinorVersion) + "." +
                             std::to_string(info.dwBuildNumber);
    return std::u16string(text.begin(), text.end());
}

}  // namespace platform
