#include "platform/ui/DialogHost.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/ui/Dialogs.h"

namespace platform::ui {
namespace {

// The desktop window's handle, as Windows usually numbers it; owner windows count up from far
// above it and are never numbered twice in a process.
constexpr std::uintptr_t kDesktopHandle = 0x10010;
constexpr std::uintptr_t kFirstWindowHandle = 0x20000;

struct WindowTable {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<DialogHost>> hosts;  // guarded by mutex
    std::shared_ptr<DialogHost> desktopHost;                      // guarded by mutex
    std::uintptr_t nextHandle = kFirstWindowHandle;               // guarded by mutex
};

WindowTable& Table() {
    // Never destroyed: a host process's static objects may still close windows at exit.
    static WindowTable* table = new WindowTable;
    return *table;
}

}  // namespace

HostWindow::HostWindow(std::shared_ptr<DialogHost> host) {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t handle = table.nextHandle;
    table.nextHandle += 4;
    table.hosts.emplace(handle, std::move(host));
    handle_ = reinterpret_cast<HWND>(handle);
}

HostWindow::~HostWindow() {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.hosts.erase(reinterpret_cast<std::uintptr_t>(handle_));
}

void SetDesktopHost(std::shared_ptr<DialogHost> host) {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.desktopHost = std::move(host);
}

std::shared_ptr<DialogHost> FindDialogHost(HWND owner) {
    WindowTable& table = Table();
    const auto handle = reinterpret_cast<std::uintptr_t>(owner);
    std::lock_guard lock(table.mutex);
    if (handle == 0 || handle == kDesktopHandle) return table.desktopHost;
    const auto found = table.hosts.find(handle);
    return found == table.hosts.end() ? nullptr : found->second;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(kDesktopHandle); }

}  // namespace platform::ui
