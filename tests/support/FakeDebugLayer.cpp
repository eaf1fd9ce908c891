// An outside trace library for tests: records what the provider library hands it at load.
#include <atomic>

namespace {
std::atomic<const void*> lastModuleBase{nullptr};
std::atomic<int> calls{0};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int InitializeDebugLayer(const void* moduleBase) {
    lastModuleBase.store(moduleBase);
    calls.fetch_add(1);
    return 1;
}

__attribute__((visibility("default"))) const void* FakeDebugLayerLastModuleBase() {
    return lastModuleBase.load();
}

__attribute__((visibility("default"))) int FakeDebugLayerCalls() { return calls.load(); }

}  // extern "C"
