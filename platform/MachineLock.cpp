/*
 * Builds the per-name lock file under the machine root and blocks on an exclusive flock; any
 * failure (no root, bad name, open or lock error) returns leaving fd_ at -1, so IsHeld reports
 * false and the destructor closes nothing.
 */
#include "platform/MachineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/MachineRoot.h"

namespace platform {
namespace {

bool IsLockName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

}  // namespace

MachineLock::MachineLock(std::string_view name) {
    const std::optional<std::filesystem::path> root = MachineRoot();
    if (!root || !IsLockName(name)) return;
    const std::filesystem::path directory = *root / "locks";
    std::error_code error;
    // Errors are ignored here: a missing directory makes the open below fail.
    std::filesystem::create_directories(directory, error);
    const std::filesystem::path file = directory / (std::string(name) + ".lock");
    // O_NOFOLLOW makes the open fail when the lock file is a symbolic link.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int locked = -1;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

MachineLock::~MachineLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
}

}  // namespace platform
