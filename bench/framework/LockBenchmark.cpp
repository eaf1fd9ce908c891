// Uncontended Lock/Unlock of the framework's recursive lock against std::recursive_mutex.
#include <benchmark/benchmark.h>

#include <mutex>

#include "framework/CIntCriticalSection.h"

namespace {

void BM_CIntCriticalSection_LockUnlock(benchmark::State& state) {
    CIntCriticalSection lock;
    for (auto _ : state) {
        lock.Lock(INFINITE);
        lock.Unlock();
    }
}
BENCHMARK(BM_CIntCriticalSection_LockUnlock);

void BM_RecursiveMutex_LockUnlock(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_RecursiveMutex_LockUnlock);

// A second level on a held lock: the owner's recursion path.
void BM_CIntCriticalSection_Recursive(benchmark::State& state) {
    CIntCriticalSection lock;
    lock.Lock(INFINITE);
    for (auto _ : state) {
        lock.Lock(INFINITE);
        lock.Unlock();
    }
    lock.Unlock();
}
BENCHMARK(BM_CIntCriticalSection_Recursive);

void BM_RecursiveMutex_Recursive(benchmark::State& state) {
    std::recursive_mutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    mutex.unlock();
}
BENCHMARK(BM_RecursiveMutex_Recursive);

}  // namespace
