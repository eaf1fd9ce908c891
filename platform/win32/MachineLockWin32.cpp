// platform/MachineLock.h on Windows: a named mutex of the global namespace, so every process and
// session of the machine shares it.
#include "platform/MachineLock.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

bool IsLockName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

}  // namespace

MachineLock::MachineLock(std::string_view name) {
    if (!IsLockName(name)) return;
    const std::wstring mutexName = L"Global\\korvexTapi." + std::wstring(name.begin(), name.end());
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (mutex == nullptr) return;
    const Win32Dword waited = ::WaitForSingleObject(mutex, INFINITE);
    // WAIT_ABANDONED: the last owner ended without releasing it; the lock is this object's now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    mutex_ = mutex;
}

MachineLock::~MachineLock() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
}

}  // namespace platform
