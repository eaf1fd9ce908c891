#include "platform/RegistryGeneration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

// The file holds one page: the word at offset 0, the rest unused.
constexpr std::size_t kFileBytes = 4096;

int FlockRetrying(int fd, int operation) {
    int rc = 0;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::filesystem::path RegistryGeneration::FileFor(const std::filesystem::path& database) {
    std::filesystem::path file = database;
    file += "-generation";
    return file;
}

std::unique_ptr<RegistryGeneration> RegistryGeneration::Open(
    const std::filesystem::path& database) {
    const int fd =
        ::open(FileFor(database).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    // A new file is grown to its size (zero-filled, so the word starts at 0); several processes
    // doing so at once all give it the same size. A longer file is used as it is.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_size < static_cast<off_t>(kFileBytes) &&
         ::ftruncate(fd, static_cast<off_t>(kFileBytes)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    void* mapping = ::mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegistryGeneration>(new RegistryGeneration(fd, mapping));
}

RegistryGeneration::RegistryGeneration(int fd, void* mapping) : fd_(fd), mapping_(mapping) {}

RegistryGeneration::~RegistryGeneration() {
    ::munmap(mapping_, kFileBytes);
    ::close(fd_);
}

std::uint64_t& RegistryGeneration::Word() const {
    static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
                  "the word is shared between processes: it needs lock-free atomics");
    return *static_cast<std::uint64_t*>(mapping_);
}

std::uint64_t RegistryGeneration::Current() const {
    return std::atomic_ref<std::uint64_t>(Word()).load(std::memory_order_acquire);
}

void RegistryGeneration::RecoverFromDeadWriters() {
    if (IsSettled(Current())) return;
    // Every writer holds the lock shared for the whole of its change: getting it exclusively
    // means that none is left in any process.
    if (FlockRetrying(fd_, LOCK_EX | LOCK_NB) != 0) return;
    std::atomic_ref<std::uint64_t> word(Word());
    std::uint64_t seen = word.load(std::memory_order_acquire);
    // One generation more, kept within its bits (a generation that has run out starts again).
    while (!IsSettled(seen) && !word.compare_exchange_weak(seen, (seen + 1) & (kOneWriter - 1),
                                                           std::memory_order_acq_rel)) {
    }
    (void)FlockRetrying(fd_, LOCK_UN);
}

RegistryGeneration::Change::Change(RegistryGeneration* generation) : generation_(generation) {
    if (generation_ == nullptr) return;
    // Without the lock the change still counts itself; only the recovery of a dead writer could
    // then mistake it for one, which at worst sends readers to the store a while longer.
    locked_ = FlockRetrying(generation_->fd_, LOCK_SH) == 0;
    std::atomic_ref<std::uint64_t>(generation_->Word())
        .fetch_add(kOneWriter + 1, std::memory_order_acq_rel);
}

RegistryGeneration::Change::~Change() {
    if (generation_ == nullptr) return;
    std::atomic_ref<std::uint64_t>(generation_->Word())
        .fetch_add(1 - kOneWriter, std::memory_order_acq_rel);
    if (locked_) (void)FlockRetrying(generation_->fd_, LOCK_UN);
}

}  // namespace platform
