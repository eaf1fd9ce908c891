#include "platform/ui/DialogHost.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/ui/Dialogs.h"

namespace platform::ui {
namespace {

// Owner windows count up from far above the desktop window's handle and are never numbered twice
// in a process.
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
    const bool desktop = owner == nullptr || owner == GetDesktopWindow();
    std::lock_guard lock(table.mutex);
    if (desktop) return table.desktopHost;
    const auto found = table.hosts.find(handle);
    return found == table.hosts.end() ? nullptr : found->second;
}

}  // namespace platform::ui
