// Uncontended Lock/Unlock of the framework's recursive lock against std::recursive_mutex.
//
// Each pair runs twice: in a process with one thread, where glibc's mutexes (and this lock)
// skip atomic instructions, and with a second thread alive, where both pay for them, as in a
// TAPI host. The process stays single-threaded until the first "TwoThreads" benchmark starts its
// parked thread (the C library does not go back once a thread has been made), so the
// "OneThread" ones are registered, and run, first. Each pair is compared in the same run
// (scripts/bench): medians of five runs.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

template <typename Lock>
void LockUnlock(benchmark::State& state, Lock& lock) {
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
}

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

// Registered in this order (every "OneThread" one first), each as the median of five runs.
template <bool kTwoThreads>
void RegisterPairs(const char* threads) {
    const auto add = [threads](const char* name, void (*measure)(benchmark::State&)) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + threads).c_str(), measure)
            ->Repetitions(5)
            ->DisplayAggregatesOnly(true);
    };
    add("BM_CIntCriticalSection_LockUnlock",
        Measure<FrameworkLock, LockUnlock<FrameworkLock>, kTwoThreads>);
    add("BM_RecursiveMutex_LockUnlock",
        Measure<std::recursive_mutex, LockUnlock<std::recursive_mutex>, kTwoThreads>);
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
