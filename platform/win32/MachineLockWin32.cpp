// platform/MachineLock.h on Windows: a named mutex of the global namespace, so every process and
// session of the machine shares it.
#include "platform/MachineLock.h"

#include <string>

#include "platform/win32/Win32Api.h"

namespace platform {

MachineLock::MachineLock(std::string_view name) {
    if (!IsValidName(name)) return;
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
