// Uncontended Lock/Unlock of the framework's recursive lock against std::recursive_mutex.
//
// Each pair runs twice: in a process with one thread, where glibc's mutexes (and this lock)
// skip atomic instructions, and with a second thread alive, where both pay for them, as in a
// TAPI host. The process stays single-threaded until the first "TwoThreads" benchmark starts its
// parked thread (the C library does not go back once a thread has been made), so the
// "OneThread" ones are registered, and run, first. Lock/Unlock is measured in pairs (a batch of
// each lock per iteration, PairedBatches.h): the time reported is a batch of the framework's lock,
// and the counter vs_recursive_mutex_ratio compares it with std::recursive_mutex. The recursion
// path runs as two benchmarks. Medians of five runs (scripts/bench).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/PairedBatches.h"
#include "framework/CIntCriticalSection.h"

namespace {

// A second thread that only waits, alive for the object's lifetime.
class ParkedThread {
public:
    ParkedThread()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              done_.wait(lock, [this] { return finished_; });
          }) {}
    ParkedThread(const ParkedThread&) = delete;
    ParkedThread& operator=(const ParkedThread&) = delete;
    ~ParkedThread() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A second level on a held lock: the owner's recursion path.
template <typename Lock>
void Recursive(benchmark::State& state, Lock& lock) {
    lock.lock();
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
    lock.unlock();
}

// The framework's lock behind the names the templates use.
struct FrameworkLock {
    CIntCriticalSection section;
    void lock() { section.Lock(INFINITE); }
    void unlock() { section.Unlock(); }
};

template <typename Lock, void (*Run)(benchmark::State&, Lock&), bool kTwoThreads>
void Measure(benchmark::State& state) {
    std::optional<ParkedThread> parked;
    if (kTwoThreads) parked.emplace();
    Lock lock;
    Run(state, lock);
}

// Lock and unlock of each, in pairs.
template <bool kTwoThreads>
void LockUnlockPaired(benchmark::State& state) {
    constexpr int kBatch = 4096;
    std::optional<ParkedThread> parked;
    if (kTwoThreads) parked.emplace();
    FrameworkLock framework;
    std::recursive_mutex mutex;
    vxbench::RunInPairs(
        state, kBatch, "vs_recursive_mutex_ratio",
        [&] {
            framework.lock();
            framework.unlock();
        },
        [&] {
            mutex.lock();
            mutex.unlock();
        });
}

// Registered in this order (every "OneThread" one first), each as the median of five runs.
template <bool kTwoThreads>
void RegisterPairs(const char* threads) {
    const auto add = [threads](const char* name, void (*measure)(benchmark::State&)) {
        return benchmark::RegisterBenchmark((std::string(name) + "/" + threads).c_str(), measure)
            ->Repetitions(5)
            ->DisplayAggregatesOnly(true);
    };
    add("BM_CIntCriticalSection_LockUnlock", LockUnlockPaired<kTwoThreads>)->UseManualTime();
    add("BM_CIntCriticalSection_Recursive",
        Measure<FrameworkLock, Recursive<FrameworkLock>, kTwoThreads>);
    add("BM_RecursiveMutex_Recursive",
        Measure<std::recursive_mutex, Recursive<std::recursive_mutex>, kTwoThreads>);
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterPairs<false>("OneThread");
    RegisterPairs<true>("TwoThreads");
    return true;
}();

}  // namespace
