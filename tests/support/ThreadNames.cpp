/*
 * Counts the threads of the current process that carry a given name. On Windows it walks a
 * Toolhelp thread snapshot and reads each thread's description. On other systems it reads the comm
 * file of each entry under /proc/self/task. Threads that cannot be opened or read are not counted,
 * and a failure to list the threads yields 0.
 */
#include "tests/support/ThreadNames.h"

#include <string>

#ifdef _WIN32
#include "platform/WideText.h"
#include "platform/win32/Win32Api.h"
// clang-format off
#include <tlhelp32.h>
// clang-format on
#else
#include <filesystem>
#include <fstream>
#endif

namespace vxtest {

#ifdef _WIN32
namespace {

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, wchar_t**);

// The name of thread `id`, empty when it has none or cannot be asked.
std::string ThreadName(Win32Dword id) {
    // This lookup is resolved once and cached. When kernel32 does not export GetThreadDescription,
    // every thread reads as unnamed.
    static const auto getDescription =
        reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (getDescription == nullptr) return {};
    HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr) return {};
    wchar_t* description = nullptr;
    std::string name;
    // GetThreadDescription allocates the string, which the caller must release with LocalFree.
    if (SUCCEEDED(getDescription(thread, &description)) && description != nullptr) {
        name = platform::Utf16ToUtf8(platform::win32::FromWin32(description));
        ::LocalFree(description);
    }
    ::CloseHandle(thread);
    return name;
}

}  // namespace

int CountThreadsNamed(std::string_view name) {
    // A thread snapshot covers every process in the system, so the loop below keeps only the
    // threads owned by this process.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    const Win32Dword process = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process && ThreadName(entry.th32ThreadID) == name) {
            ++count;
        }
    }
    ::CloseHandle(snapshot);
    return count;
}

#else

int CountThreadsNamed(std::string_view name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        // getline drops the newline that ends the comm file's content. A task that exited in the
        // meantime leaves the name empty.
        std::getline(comm, taskName);
        if (taskName == name) ++count;
    }
    return count;
}

#endif

}  // namespace vxtest
