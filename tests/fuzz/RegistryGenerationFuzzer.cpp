// The registry store's change counter over a counter file of any content and length (another
// process may have left anything there), driven through changes, recoveries and reads: it never
// crashes, every ended change leaves a word different from the one before it began, and once
// every change has ended a recovery leaves the word settled.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/RegistryGeneration.h"
#include "tests/fuzz/MemoryMachineRoot.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Makes the counter file of `database` hold exactly `bytes` (one descriptor for the whole run).
void WriteCounterFile(const std::filesystem::path& database, const std::uint8_t* bytes,
                      std::size_t size) {
    static const int fd = ::open(platform::RegistryGeneration::FileFor(database).c_str(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    Check(fd >= 0);
    Check(::ftruncate(fd, static_cast<off_t>(size)) == 0);
    Check(size == 0 || ::pwrite(fd, bytes, size, 0) == static_cast<ssize_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto database = fuzz::MemoryMachineRoot().Path() / "registry.sqlite";
    // The first byte says how much of the rest is the file (at most 16 bytes beyond its word);
    // the bytes after it are the operations.
    const std::size_t file_size = size == 0 ? 0 : std::min<std::size_t>(data[0] % 25, size - 1);
    WriteCounterFile(database, size == 0 ? data : data + 1, file_size);
    const auto counter = platform::RegistryGeneration::Open(database);
    Check(counter != nullptr);

    struct Open {
        std::unique_ptr<platform::RegistryGeneration::Change> change;
        std::uint64_t before;
    };
    std::vector<Open> changes;
    for (std::size_t i = 1 + file_size; i < size && changes.size() < 8; ++i) {
        switch (data[i] % 3) {
            case 0: {
                const std::uint64_t before = counter->Current();
                changes.push_back(
                    {std::make_unique<platform::RegistryGeneration::Change>(counter.get()),
                     before});
                Check(!platform::RegistryGeneration::IsSettled(counter->Current()) ||
                      counter->Current() != before);
                break;
            }
            case 1:
                if (!changes.empty()) {
                    const std::uint64_t before = changes.back().before;
                    changes.pop_back();
                    Check(counter->Current() != before);
                }
                break;
            case 2:
                // The object's own changes hold its lock shared, which a recovery on the same
                // object would not see (its owner serialises the two): only without them.
                if (changes.empty()) counter->RecoverFromDeadWriters();
                break;
        }
    }
    changes.clear();
    counter->RecoverFromDeadWriters();
    Check(platform::RegistryGeneration::IsSettled(counter->Current()));
    return 0;
}
