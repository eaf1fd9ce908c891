#include "framework/DebugLayer.h"

#include <string_view>

DebugLayer::DebugLayer(const void* moduleBase) noexcept {
    // Runs during the library's load: nothing may escape into the loader.
    try {
        library_ = platform::Module::LoadFromSystemDirectory(std::string_view(kLibraryName));
        if (!library_.IsLoaded()) return;
        const auto initialize = reinterpret_cast<InitializeProc>(library_.Symbol(kEntryName));
        if (initialize == nullptr) return;
        initialize(moduleBase);
        initialized_ = true;
    } catch (...) {
        initialized_ = false;
    }
}
