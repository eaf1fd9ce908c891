// Cost of reading a registry value into a fixed 1024-byte buffer (as the settings readers do)
// when the stored value is small, at the store's bound, or far beyond it (a damaged store): the
// "too big" answer costs the same whatever the size, since only the length is loaded. Also the
// cost of opening a key from the machine root and reading one value, as every trace-level check
// and every new call's settings read do.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/Registry.h"
#include "platform/SqliteDatabase.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

void BM_FixedBufferRead(benchmark::State& state) {
    vxtest::ScopedMachineRoot root;
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(u"Software\\Bench", key) != ERROR_SUCCESS ||
        key.SetString(u"Server", u"placeholder") != ERROR_SUCCESS) {
        state.SkipWithError("cannot create the value");
        return;
    }
    {
        // Written past the store's own bound on purpose.
        platform::SqliteDatabase db;
        const std::string sql =
            "UPDATE registry_values SET data = zeroblob(" + std::to_string(state.range(0)) + ")";
        if (db.Open(*platform::RegistryDatabasePath()) != 0 || db.Execute(sql.c_str()) != 0) {
            state.SkipWithError("cannot size the value");
            return;
        }
    }
    BYTE buffer[1024];
    for (auto _ : state) {
        DWORD size = sizeof(buffer);
        DWORD type = REG_NONE;
        benchmark::DoNotOptimize(key.QueryValue(u"Server", &type, buffer, &size));
    }
}
BENCHMARK(BM_FixedBufferRead)->Arg(512)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void BM_OpenAndReadOneValue(benchmark::State& state) {
    vxtest::ScopedMachineRoot root;
    {
        platform::RegistryKey key;
        if (platform::RegistryKey::Create(u"Software\\Bench\\Trace", key) != ERROR_SUCCESS ||
            key.SetDword(u"DebugLevel", 3) != ERROR_SUCCESS) {
            state.SkipWithError("cannot create the value");
            return;
        }
    }
    for (auto _ : state) {
        platform::RegistryKey key;
        DWORD level = 0;
        if (platform::RegistryKey::Open(u"Software\\Bench\\Trace", key) != ERROR_SUCCESS ||
            key.GetDword(u"DebugLevel", level) != ERROR_SUCCESS) {
            state.SkipWithError("cannot read the value");
            return;
        }
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_OpenAndReadOneValue)->Unit(benchmark::kMicrosecond);

}  // namespace
