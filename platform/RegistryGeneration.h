// The registry store's change counter, shared by every process that uses the store.
// Private to platform/: use Registry.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

// One 64-bit word in a small file beside the database ("<database>-generation"), mapped into the
// memory of every process that has the store open. Its low 48 bits count changes (the
// generation), its high 16 bits count the writers inside a change. Every change of the store
// runs inside a `Change`: the writer takes a shared lock on the file (the kernel lets go of it
// when the writer dies), adds one writer and one generation, commits, then takes its writer
// back off and adds one more generation. So the word is different after every commit than it
// was before, and while a commit may be under way its writer count is not 0.
//
// A reader that finds a settled word (no writer counted) equal to the one its answers were read
// under knows that nothing has been committed since: it may answer from memory. A reader that
// wants to keep answers notes the word before its read transaction and keeps them only when the
// word is settled and the same after it.
//
// A writer that dies inside its change leaves its count behind: readers then read the store
// until `RecoverFromDeadWriters`, called by a reader that found the word unsettled, sees that no
// process holds the lock any more and clears the count, adding one generation.
//
// Lifetime: owned by one store object; the mapping and the file stay open until it is destroyed.
// Thread-safe: `Current` from any thread without a lock. `Change` and `RecoverFromDeadWriters`
// of one object must be serialised by its owner (the store's mutex): the file lock tells apart
// other objects and processes only, not threads sharing this object's descriptor.
class RegistryGeneration {
public:
    // Opens the counter of `database`, creating the file (owner-only) when absent. Null when it
    // cannot be opened or mapped: the store then reads every answer from the database.
    [[nodiscard]] static std::unique_ptr<RegistryGeneration> Open(
        const std::filesystem::path& database);

    // The counter file of `database`.
    static std::filesystem::path FileFor(const std::filesystem::path& database);

    // True when no writer is counted in `word`.
    static constexpr bool IsSettled(std::uint64_t word) { return (word >> kWriterShift) == 0; }

    // True when `after` is the word one change alone makes of the settled word `before`: read
    // before and after a change of one's own, it shows that no other change was committed
    // between the two reads (any other change or recovery adds generations of its own).
    static constexpr bool IsOnlyChangeAfter(std::uint64_t before, std::uint64_t after) {
        return IsSettled(before) && after == before + kGenerationsPerChange;
    }

    ~RegistryGeneration();
    RegistryGeneration(const RegistryGeneration&) = delete;
    RegistryGeneration& operator=(const RegistryGeneration&) = delete;

    std::uint64_t Current() const;

    // When the word is unsettled and no other object or process holds the file lock (every
    // writer counted has died), clears the writer count and adds one generation. Costs a system
    // call, so only a reader that found the word unsettled calls it.
    void RecoverFromDeadWriters();

    // The bracket of one change: begun before the write transaction, ended after its commit or
    // roll-back. Does nothing over a null counter.
    class Change {
    public:
        explicit Change(RegistryGeneration* generation);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        RegistryGeneration* generation_;
        bool locked_ = false;
    };

private:
    static constexpr int kWriterShift = 48;
    static constexpr std::uint64_t kOneWriter = std::uint64_t{1} << kWriterShift;
    static constexpr std::uint64_t kGenerationsPerChange = 2;  // one on entry, one on exit

    RegistryGeneration(int fd, void* mapping);

    std::uint64_t& Word() const;

    int fd_;
    void* mapping_;
};

}  // namespace platform
