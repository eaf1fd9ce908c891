// Uncontended Lock/Unlock of the framework's recursive lock against std::recursive_mutex.
//
// Each pair runs twice: in a process with one thread, where glibc's mutexes (and this lock)
// skip atomic instructions, and with a second thread alive, where both pay for them, as in a
// TAPI host. The second set starts that thread first (see main).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "framework/CIntCriticalSection.h"

namespace {

void BM_CIntCriticalSection_LockUnlock(benchmark::State& state) {
    CIntCriticalSection lock;
    for (auto _ : state) {
        lock.Lock(INFINITE);
        lock.Unlock();
    }
}

void BM_RecursiveMutex_LockUnlock(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}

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

void BM_RecursiveMutex_Recursive(benchmark::State& state) {
    std::recursive_mutex mutex;
    mutex.lock();
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    mutex.unlock();
}

void RegisterAll(const std::string& suffix) {
    benchmark::RegisterBenchmark(("BM_CIntCriticalSection_LockUnlock" + suffix).c_str(),
                                 BM_CIntCriticalSection_LockUnlock);
    benchmark::RegisterBenchmark(("BM_RecursiveMutex_LockUnlock" + suffix).c_str(),
                                 BM_RecursiveMutex_LockUnlock);
    benchmark::RegisterBenchmark(("BM_CIntCriticalSection_Recursive" + suffix).c_str(),
                                 BM_CIntCriticalSection_Recursive);
    benchmark::RegisterBenchmark(("BM_RecursiveMutex_Recursive" + suffix).c_str(),
                                 BM_RecursiveMutex_Recursive);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll("/OneThread");
    RegisterAll("/TwoThreads");
    // One reporter for both runs: the library's default one does not survive a second run.
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter, ".*/OneThread");

    // A thread that waits until the end: from here on the process is multi-threaded.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread parked([&] {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    });
    benchmark::RunSpecifiedBenchmarks(&reporter, ".*/TwoThreads");
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    parked.join();
    benchmark::Shutdown();
    return 0;
}
