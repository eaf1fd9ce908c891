// Cost of reading a registry value into a fixed 1024-byte buffer (as the settings readers do)
// when the stored value is small, at the store's bound, or far beyond it (a damaged store): the
// "too big" answer costs the same whatever the size, since only the length is loaded. Also the
// cost of opening a key from the machine root and reading one value, as every new call's
// settings read does, and of reading an unchanged value through an open key, next to the
// lookup of the same name in an std::unordered_map, the two measured in pairs (PairedBatches.h).

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "bench/support/PairedBatches.h"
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

// The values of a provider's trace key, by name.
const std::u16string kValueNames[] = {u"DebugLevel", u"UseTspUI", u"LineCount", u"PhoneCount"};

// The time reported is a batch of 1024 reads; the counter vs_unordered_map_ratio is the reads'
// time over the map lookups' in the same iterations.
void BM_ReadUnchangedValue(benchmark::State& state) {
    constexpr int kBatch = 1024;
    vxtest::ScopedMachineRoot root;
    platform::RegistryKey key;
    if (platform::RegistryKey::Create(u"Software\\Bench\\Trace", key) != ERROR_SUCCESS) {
        state.SkipWithError("cannot create the key");
        return;
    }
    std::unordered_map<std::u16string, DWORD> values;
    for (DWORD index = 0; const std::u16string& name : kValueNames) {
        if (key.SetDword(name, ++index) != ERROR_SUCCESS) {
            state.SkipWithError("cannot write the values");
            return;
        }
        values.emplace(name, index);
    }
    const std::u16string name(u"DebugLevel");
    vxbench::RunInPairs(
        state, kBatch, "vs_unordered_map_ratio",
        [&] {
            DWORD level = 0;
            benchmark::DoNotOptimize(key.GetDword(name, level));
            benchmark::DoNotOptimize(level);
        },
        [&] {
            const auto found = values.find(name);
            benchmark::DoNotOptimize(found->second);
        });
}
// The median of five runs (scripts/bench).
BENCHMARK(BM_ReadUnchangedValue)->UseManualTime()->Repetitions(5)->DisplayAggregatesOnly(true);

}  // namespace
