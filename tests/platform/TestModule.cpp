// The shared library that the module tests load from the system directory.
#include <string_view>

#include "platform/Module.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

FIXTURE_EXPORT int vx_fixture_alpha() { return 1; }
FIXTURE_EXPORT int vx_fixture_beta() { return 2; }
extern "C" {
__attribute__((visibility("default"))) int vx_fixture_value = 42;
}

// Visible to the compiler but not in the version script: must not count as exported.
FIXTURE_EXPORT int vx_fixture_hidden() { return 3; }

// How many of a fixed list of names this library itself exports, found through a handle to its
// own module (as the provider finds its TSPI functions). -1 when it cannot find itself.
FIXTURE_EXPORT int vx_fixture_count_own_exports() {
    const platform::Module self =
        platform::Module::Containing(reinterpret_cast<const void*>(&vx_fixture_count_own_exports));
    if (!self.IsLoaded()) return -1;
    static constexpr std::string_view kNames[] = {"vx_fixture_alpha", "vx_fixture_beta",
                                                  "vx_fixture_hidden", "malloc",
                                                  "vx_fixture_count_own_exports"};
    return static_cast<int>(self.ExportedNames(kNames).size());
}
