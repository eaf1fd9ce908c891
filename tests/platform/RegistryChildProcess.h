// Runs platform_registry_child (RegistryChild.cpp), the registry tests' writer in a process of its
// own. The child inherits the environment, and so the machine root.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::test {

class RegistryChild {
public:
    explicit RegistryChild(std::vector<std::string> args) {
        args.insert(args.begin(), VX_REGISTRY_CHILD);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        spawned_ =
            posix_spawn(&pid_, VX_REGISTRY_CHILD, nullptr, nullptr, argv.data(), environ) == 0;
    }
    RegistryChild(const RegistryChild&) = delete;
    RegistryChild& operator=(const RegistryChild&) = delete;
    ~RegistryChild() { (void)Wait(); }

    // The exit status, or -1 when the child could not be run or did not exit normally.
    int ExitStatus() {
        const int status = Wait();
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The signal that ended the child, or 0.
    int KillingSignal() {
        const int status = Wait();
        return status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    // The wait status, or -1 when the child could not be run or waited for.
    int Wait() {
        if (!spawned_) return -1;
        if (!status_) {
            int status = 0;
            status_ = waitpid(pid_, &status, 0) == pid_ ? status : -1;
        }
        return *status_;
    }

    pid_t pid_ = 0;
    bool spawned_ = false;
    std::optional<int> status_;
};

}  // namespace platform::test
