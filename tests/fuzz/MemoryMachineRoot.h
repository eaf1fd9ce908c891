// A machine root for a fuzz program's whole run, in memory-backed storage where the machine has
// some, so that the store files an input rewrites cost no file-system journal work.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "tests/support/ScopedMachineRoot.h"

namespace fuzz {

// The run's root, made at the first call (under /dev/shm when it is a directory: the root is
// made in the temporary directory, which TMPDIR names) and removed when the program ends.
inline const vxtest::ScopedMachineRoot& MemoryMachineRoot() {
    static const vxtest::ScopedMachineRoot root = [] {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) ::setenv("TMPDIR", "/dev/shm", 1);
        return vxtest::ScopedMachineRoot();
    }();
    return root;
}

}  // namespace fuzz
