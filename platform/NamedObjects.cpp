// Named objects on Linux: one POSIX shared-memory object per name, holding a small header and
// the object itself (the memory, a process-shared semaphore, or a robust process-shared mutex
// with a condition variable and a state word).
#if !defined(_WIN32)

#include "platform/NamedObjects.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/MachineRoot.h"

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's runtime intercepts sem_post but not sem_clockwait: without this it would
// not see that a timed wait acquires what the post released.
extern "C" void __tsan_acquire(void* address);
#define VX_TSAN_ACQUIRE(address) __tsan_acquire(address)
#else
#define VX_TSAN_ACQUIRE(address) ((void)(address))
#endif
#include "platform/WideText.h"

namespace platform {
namespace {

// Stored in each header, so a name created as one kind cannot be opened as another.
enum class Kind : std::uint32_t { kMemory = 1, kSemaphore = 2, kEvent = 3 };

// Written last when a segment is made; an opener refuses a segment without it.
constexpr std::uint32_t kMagic = 0x4F4E5856;  // "VXNO"
// Payloads start at this offset whatever the header's own size; the static_assert below keeps the
// header within it.
constexpr std::size_t kPayloadOffset = 64;
constexpr std::size_t kMaxNameLength = 128;

// The first bytes of every segment. openCount changes only under the namespace's lock file.
struct SegmentHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint64_t payloadSize;
    // Number of live Segment objects, across processes, that opened this name; the last to close
    // unlinks it.
    std::uint32_t openCount;
};
static_assert(sizeof(SegmentHeader) <= kPayloadOffset);

struct SemaphorePayload {
    sem_t semaphore;
    // sem_t has no maximum, so Release compares against this stored one.
    std::int32_t maximum;
};

struct EventPayload {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Both read and written only under mutex; manualReset 0 makes a successful wait clear
    // signalled.
    std::uint32_t signalled;
    std::uint32_t manualReset;
};

// The namespace's lock file, held exclusively while an object is created, opened or closed.
class NamespaceLock {
public:
    // Blocks until the lock is taken; a failed open or flock leaves fd_ at -1 and Held false.
    explicit NamespaceLock(const std::filesystem::path& root) {
        fd_ = ::open((root / "NamedObjects.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // An interrupted flock is retried; any other error gives up.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~NamespaceLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The POSIX name of `name` in the machine root's namespace: the root's device and inode keep
// machine roots apart. Empty for a name with characters other than letters, digits, '_', '-'
// and '.'.
std::optional<std::string> PosixName(const std::filesystem::path& root, std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return std::nullopt;
    std::string narrow;
    for (char16_t unit : name) {
        const bool allowed = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                             (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' ||
                             unit == u'.';
        if (!allowed) return std::nullopt;
        narrow += static_cast<char>(unit);
    }
    struct stat info {};
    // The root's device and inode, not its path, go into the name, so the same directory reached
    // by two paths shares one namespace.
    if (::stat(root.c_str(), &info) != 0) return std::nullopt;
    char prefix[64];
    // For device 0x803, inode 0x1a2b and name "Job-1" the result is "/vxtapi-803-1a2b-Job-1".
    std::snprintf(prefix, sizeof prefix, "/vxtapi-%llx-%llx-",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    return prefix + narrow;
}

// One mapped segment.
class Segment {
public:
    using Initialise = void (*)(void* payload, const void* argument);

    // Creates (and initialises) or opens the segment of `name`; null when neither works or the
    // existing object is not this user's own, private object of the same kind and size.
    static std::unique_ptr<Segment> Open(std::u16string_view name, Kind kind,
                                         std::size_t payloadSize, Initialise initialise,
                                         const void* argument, bool* created) {
        const std::optional<std::filesystem::path> root = MachineRoot();
        if (!root) return nullptr;
        const std::optional<std::string> posixName = PosixName(*root, name);
        if (!posixName) return nullptr;
        // Header space plus payload, e.g. 64 + 100 = 164 bytes for 100 bytes of shared memory; the
        // file size and the mapping both use this total.
        const std::size_t total = kPayloadOffset + payloadSize;
        // The namespace lock is held until Open returns, so creating, sizing, initialising and
        // counting look like one step to every other opener and to closers.
        const NamespaceLock lock(*root);
        if (!lock.Held()) return nullptr;

        bool made = true;
        // O_EXCL decides which caller creates; a caller that gets EEXIST opens the existing object
        // instead.
        int fd = ::shm_open(posixName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::shm_open(posixName->c_str(), O_RDWR | O_CLOEXEC, 0);
            struct stat existing {};
            if (fd >= 0 && ::fstat(fd, &existing) == 0 && existing.st_size == 0 &&
                existing.st_uid == ::geteuid()) {
                // Left empty by a creator that died before sizing it (creation happens under
                // the lock this call holds): made again.
                ::close(fd);
                ::shm_unlink(posixName->c_str());
                made = true;
                fd = ::shm_open(posixName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            }
        }
        // Covers a failed reopen and a failed re-creation alike.
        if (fd < 0) return nullptr;
        // From here the Segment owns fd and closes it on every return; base_ is still null, so
        // nothing is unmapped or uncounted.
        auto segment = std::unique_ptr<Segment>(new Segment(*posixName, fd, total, *root));
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            if (made) ::shm_unlink(posixName->c_str());
            return nullptr;
        }
        if (made) {
            // fchmod sets exactly 0600 whatever the umask did to shm_open's mode, and ftruncate
            // sizes the new object to total, zero-filled.
            if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(total)) != 0) {
                ::shm_unlink(posixName->c_str());
                return nullptr;
            }
        } else if (info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0 ||
                   static_cast<std::uint64_t>(info.st_size) != total) {
            return nullptr;
        }
        void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            if (made) ::shm_unlink(posixName->c_str());
            return nullptr;
        }
        segment->base_ = static_cast<BYTE*>(base);
        auto* header = reinterpret_cast<SegmentHeader*>(base);
        // The payload is initialised before the header so that the magic, written last, marks a
        // complete segment; a creator dying midway leaves a zero magic, which openers refuse.
        if (made) {
            if (initialise != nullptr) initialise(segment->Payload(), argument);
            header->kind = static_cast<std::uint32_t>(kind);
            header->payloadSize = payloadSize;
            header->openCount = 1;
            header->magic = kMagic;
        } else {
            // Same name but another kind or payload size is refused; the count is not touched.
            if (header->magic != kMagic || header->kind != static_cast<std::uint32_t>(kind) ||
                header->payloadSize != payloadSize) {
                return nullptr;
            }
            ++header->openCount;
        }
        // Only now may the destructor decrement openCount, so a Segment abandoned earlier in Open
        // leaves the count alone.
        segment->counted_ = true;
        if (created != nullptr) *created = made;
        return segment;
    }

    ~Segment() {
        if (base_ != nullptr) {
            if (counted_) {
                // The decrement and the unlink happen under the namespace lock, so no opener can
                // count itself in between.
                const NamespaceLock lock(root_);
                auto* header = reinterpret_cast<SegmentHeader*>(base_);
                if (header->openCount > 0) --header->openCount;
                // The last closer removes the name, so the next Open of it creates afresh.
                if (header->openCount == 0) ::shm_unlink(name_.c_str());
            }
            ::munmap(base_, total_);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // The payload lies kPayloadOffset bytes into the mapping; its size is the total less that
    // offset.
    void* Payload() { return base_ + kPayloadOffset; }
    std::size_t PayloadSize() const { return total_ - kPayloadOffset; }

private:
    Segment(std::string name, int fd, std::size_t total, std::filesystem::path root)
        : name_(std::move(name)), fd_(fd), total_(total), root_(std::move(root)) {}

    std::string name_;
    int fd_ = -1;
    std::size_t total_ = 0;
    std::filesystem::path root_;
    BYTE* base_ = nullptr;
    bool counted_ = false;
};

// The absolute CLOCK_MONOTONIC time `milliseconds` from now.
timespec DeadlineAfter(DWORD milliseconds) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Adds the milliseconds to CLOCK_MONOTONIC now and carries whole seconds: now 5 s +
    // 900,000,000 ns and 1500 ms give 1,400,000,000 ns, so the deadline is 7 s + 400,000,000 ns.
    const long long nanoseconds =
        static_cast<long long>(now.tv_nsec) + static_cast<long long>(milliseconds % 1000) * 1000000;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(milliseconds / 1000) +
                      static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return deadline;
}

// Locks a robust mutex; a mutex whose holder died is made consistent and taken.
bool LockRobust(pthread_mutex_t* mutex) {
    const int result = ::pthread_mutex_lock(mutex);
    // EOWNERDEAD means the lock was taken from a holder that died; the result then depends on
    // whether marking the mutex consistent succeeds.
    if (result == EOWNERDEAD) return ::pthread_mutex_consistent(mutex) == 0;
    return result == 0;
}

// argument points to two int32 values, the initial count then the maximum; pshared 1 lets every
// process mapping the segment share the semaphore.
void InitialiseSemaphore(void* payload, const void* argument) {
    const auto* counts = static_cast<const std::int32_t*>(argument);
    auto* semaphore = new (payload) SemaphorePayload{};
    ::sem_init(&semaphore->semaphore, /*pshared=*/1, static_cast<unsigned>(counts[0]));
    semaphore->maximum = counts[1];
}

// argument points to two uint32 values, manual reset then initially signalled; the mutex is
// process-shared and robust so a holder dying with it locked does not block the rest.
void InitialiseEvent(void* payload, const void* argument) {
    const auto* settings = static_cast<const std::uint32_t*>(argument);
    auto* event = new (payload) EventPayload{};
    pthread_mutexattr_t mutexAttributes;
    ::pthread_mutexattr_init(&mutexAttributes);
    ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&event->mutex, &mutexAttributes);
    ::pthread_mutexattr_destroy(&mutexAttributes);
    pthread_condattr_t conditionAttributes;
    ::pthread_condattr_init(&conditionAttributes);
    ::pthread_condattr_setpshared(&conditionAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&event->condition, &conditionAttributes);
    ::pthread_condattr_destroy(&conditionAttributes);
    event->manualReset = settings[0];
    event->signalled = settings[1];
}

}  // namespace

// ---- StopSignal
// ------------------------------------------------------------------------------------

struct NamedEvent::Impl {
    std::unique_ptr<Segment> segment;
    EventPayload* Payload() { return static_cast<EventPayload*>(segment->Payload()); }
    // Wakes every waiter of this event (in every process) without changing its state.
    void WakeAll() {
        EventPayload* event = Payload();
        // If the shared mutex cannot be taken, no waiter is woken.
        if (!LockRobust(&event->mutex)) return;
        ::pthread_cond_broadcast(&event->condition);
        ::pthread_mutex_unlock(&event->mutex);
    }
};

// The waits of this process that the signal ends: each registered while it waits, so that Set
// can wake it. Lock order: the signal's mutex, then an event's shared mutex.
struct StopSignal::Impl {
    // Stored with release and read with acquire, so a thread that sees true also sees what the
    // setter wrote before Set.
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::condition_variable changed;         // for StopSignal::Wait
    // Pointers to events currently inside WaitOrStop; each removes its own before returning.
    std::vector<NamedEvent::Impl*> waiting;  // guarded by mutex
};

StopSignal::StopSignal() : impl_(std::make_unique<Impl>()) {}
StopSignal::~StopSignal() = default;

void StopSignal::Set() {
    // The flag is stored before the waiters are woken, so each woken waiter finds it set when it
    // checks.
    impl_->set.store(true, std::memory_order_release);
    {
        const std::lock_guard lock(impl_->mutex);
        // Broadcasting under each event's shared mutex means a registered waiter is either already
        // in its condition wait, and woken, or has not yet checked the flag, and will see it.
        for (NamedEvent::Impl* event : impl_->waiting) event->WakeAll();
    }
    // Set takes the signal's mutex between the store and this notify, so a thread in Wait cannot
    // check the flag and then miss the notification.
    impl_->changed.notify_all();
}

bool StopSignal::IsSet() const { return impl_->set.load(std::memory_order_acquire); }

bool StopSignal::Wait(DWORD milliseconds) {
    std::unique_lock lock(impl_->mutex);
    const auto isSet = [this] { return IsSet(); };
    if (milliseconds == INFINITE) {
        impl_->changed.wait(lock, isSet);
        return true;
    }
    // Returns the predicate at the end: true when set, false when the time ran out first.
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet);
}

// ---- NamedSharedMemory
// ---------------------------------------------------------------------------

struct NamedSharedMemory::Impl {
    std::unique_ptr<Segment> segment;
};

NamedSharedMemory::NamedSharedMemory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedSharedMemory::~NamedSharedMemory() = default;

// An existing object of this name must have exactly `size` payload bytes; `created` tells whether
// this call made it.
std::unique_ptr<NamedSharedMemory> NamedSharedMemory::CreateOrOpen(std::u16string_view name,
                                                                   std::size_t size,
                                                                   bool* created) {
    auto impl = std::make_unique<Impl>();
    impl->segment = Segment::Open(name, Kind::kMemory, size, nullptr, nullptr, created);
    if (!impl->segment) return nullptr;
    return std::unique_ptr<NamedSharedMemory>(new NamedSharedMemory(std::move(impl)));
}

std::span<BYTE> NamedSharedMemory::Bytes() {
    return {static_cast<BYTE*>(impl_->segment->Payload()), impl_->segment->PayloadSize()};
}

// ---- NamedSemaphore
// ------------------------------------------------------------------------------

struct NamedSemaphore::Impl {
    std::unique_ptr<Segment> segment;
    SemaphorePayload* Payload() { return static_cast<SemaphorePayload*>(segment->Payload()); }
};

NamedSemaphore::NamedSemaphore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedSemaphore::~NamedSemaphore() = default;

std::unique_ptr<NamedSemaphore> NamedSemaphore::CreateOrOpen(std::u16string_view name,
                                                             LONG initialCount, LONG maximumCount) {
    // Rejects counts no semaphore could hold, e.g. initial 3 with maximum 2; for an object that
    // already exists the counts are not applied, as initialisation runs only for its creator.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    const std::int32_t counts[2] = {initialCount, maximumCount};
    auto impl = std::make_unique<Impl>();
    impl->segment = Segment::Open(name, Kind::kSemaphore, sizeof(SemaphorePayload),
                                  &InitialiseSemaphore, counts, nullptr);
    if (!impl->segment) return nullptr;
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(impl)));
}

// True when a count was taken; false on timeout or any wait error other than an interruption,
// which is retried.
bool NamedSemaphore::Wait(DWORD milliseconds) {
    sem_t* semaphore = &impl_->Payload()->semaphore;
    if (milliseconds == INFINITE) {
        while (::sem_wait(semaphore) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    const timespec deadline = DeadlineAfter(milliseconds);
    while (::sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) return false;
    }
    VX_TSAN_ACQUIRE(semaphore);
    return true;
}

bool NamedSemaphore::Release() {
    SemaphorePayload* payload = impl_->Payload();
    int value = 0;
    // Refuses a release at the maximum: with maximum 2 and value 2 it returns false and the count
    // stays 2.
    if (::sem_getvalue(&payload->semaphore, &value) != 0 || value >= payload->maximum) {
        return false;
    }
    return ::sem_post(&payload->semaphore) == 0;
}

// ---- NamedEvent
// ------------------------------------------------------------------------------------

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::CreateOrOpen(std::u16string_view name, EventReset reset,
                                                     bool initiallySignalled) {
    // The order InitialiseEvent reads: manual reset, then initially signalled.
    const std::uint32_t settings[2] = {reset == EventReset::kManual ? 1u : 0u,
                                       initiallySignalled ? 1u : 0u};
    auto impl = std::make_unique<Impl>();
    impl->segment = Segment::Open(name, Kind::kEvent, sizeof(EventPayload), &InitialiseEvent,
                                  settings, nullptr);
    if (!impl->segment) return nullptr;
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

void NamedEvent::Set() {
    EventPayload* event = impl_->Payload();
    if (!LockRobust(&event->mutex)) return;
    // The broadcast wakes every waiter in every process; with auto-reset the first to recheck
    // clears the flag and the others wait again.
    event->signalled = 1;
    ::pthread_cond_broadcast(&event->condition);
    ::pthread_mutex_unlock(&event->mutex);
}

void NamedEvent::Reset() {
    EventPayload* event = impl_->Payload();
    if (!LockRobust(&event->mutex)) return;
    event->signalled = 0;
    ::pthread_mutex_unlock(&event->mutex);
}

bool NamedEvent::IsSet() {
    EventPayload* event = impl_->Payload();
    if (!LockRobust(&event->mutex)) return false;
    const bool set = event->signalled != 0;
    ::pthread_mutex_unlock(&event->mutex);
    return set;
}

NamedWaitResult NamedEvent::WaitOrStop(StopSignal& stop, DWORD milliseconds) {
    StopSignal::Impl& signal = stop.GetImpl();
    {
        const std::lock_guard lock(signal.mutex);
        // Registered before the event mutex is taken, so any Set from now on reaches this wait
        // through WakeAll.
        signal.waiting.push_back(impl_.get());
    }
    EventPayload* event = impl_->Payload();
    // Computed once so that waits woken early, by a broadcast meant for another waiter or
    // spuriously, keep the same end; unused with INFINITE.
    const timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
    // Stays kFailed when the shared mutex cannot be taken.
    NamedWaitResult result = NamedWaitResult::kFailed;
    if (LockRobust(&event->mutex)) {
        while (true) {
            // The stop comes first, as the first of two handles does in a wait on both.
            if (stop.IsSet()) {
                result = NamedWaitResult::kStopped;
                break;
            }
            if (event->signalled != 0) {
                // An auto-reset event is consumed here, so of the waiters one Set wakes, only the
                // first to recheck passes.
                if (event->manualReset == 0) event->signalled = 0;
                result = NamedWaitResult::kSignalled;
                break;
            }
            const int waited = milliseconds == INFINITE
                                   ? ::pthread_cond_wait(&event->condition, &event->mutex)
                                   : ::pthread_cond_clockwait(&event->condition, &event->mutex,
                                                              CLOCK_MONOTONIC, &deadline);
            // A wait that reacquired a dead holder's mutex makes it consistent and loops to
            // recheck.
            if (waited == EOWNERDEAD) ::pthread_mutex_consistent(&event->mutex);
            // At the deadline the flag is checked once more, so a Set that lands with the timeout
            // still counts as signalled, and is consumed when auto-reset.
            if (waited == ETIMEDOUT) {
                result = event->signalled != 0 ? NamedWaitResult::kSignalled
                                               : NamedWaitResult::kTimedOut;
                if (result == NamedWaitResult::kSignalled && event->manualReset == 0) {
                    event->signalled = 0;
                }
                break;
            }
        }
        ::pthread_mutex_unlock(&event->mutex);
    }
    {
        // Unregistered only after the event mutex is released, keeping the lock order of signal
        // mutex before event mutex.
        const std::lock_guard lock(signal.mutex);
        const auto found = std::find(signal.waiting.begin(), signal.waiting.end(), impl_.get());
        if (found != signal.waiting.end()) signal.waiting.erase(found);
    }
    return result;
}

}  // namespace platform

#endif  // !defined(_WIN32)
