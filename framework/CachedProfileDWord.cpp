/*
 * Reads one DWORD registry value and keeps the last value read, keyed by the local-machine root's
 * change stamp. Read opens the root lazily through Machine, which uses double-checked locking. It
 * returns the kept value when FindKept finds a kept copy for the current stamp; otherwise it reads
 * the registry and stores the result through Keep. A missing key or value reads as 0. Kept values
 * are published under a sequence lock, so readers never block.
 */
#include "framework/CachedProfileDWord.h"

CachedProfileDWord::CachedProfileDWord(std::u16string keyPath, std::u16string valueName)
    : keyPath_(std::move(keyPath)), valueName_(std::move(valueName)) {}

DWORD CachedProfileDWord::Read() const {
    const platform::RegistryKey* machine = Machine();
    const std::uint64_t stamp = machine != nullptr ? machine->ChangeStamp() : 0;
    DWORD value = 0;
    // A stamp of 0, including when the root cannot be opened, turns caching off: every call reads
    // the registry.
    if (stamp != 0 && FindKept(stamp, value)) return value;
    value = ReadFromRegistry(machine);
    // Kept only when nothing changed while it was read.
    if (stamp != 0 && machine->ChangeStamp() == stamp) Keep(stamp, value);
    return value;
}

const platform::RegistryKey* CachedProfileDWord::Machine() const {
    if (machineOpen_.load(std::memory_order_acquire)) return &machine_;
    std::lock_guard lock(openMutex_);
    if (!machineOpen_.load(std::memory_order_relaxed)) {
        // A failed open leaves machineOpen_ false, so later calls try again. Meanwhile
        // ReadFromRegistry opens keyPath_ on its own.
        if (platform::RegistryKey::OpenLocalMachine(machine_) != ERROR_SUCCESS) return nullptr;
        machineOpen_.store(true, std::memory_order_release);
    }
    return &machine_;
}

DWORD CachedProfileDWord::ReadFromRegistry(const platform::RegistryKey* machine) const {
    platform::RegistryKey key;
    const LONG opened = machine != nullptr ? machine->OpenKey(keyPath_, key)
                                           : platform::RegistryKey::Open(keyPath_, key);
    DWORD value = 0;
    // A missing key, a missing value and a stored 0 all return 0.
    if (opened != ERROR_SUCCESS || key.GetDword(valueName_, value) != ERROR_SUCCESS) return 0;
    return value;
}

// A sequence lock over two atomics: the pair's loads and stores are acquire and release, so a
// reader that loads a half-replaced pair finds the sequence moved on.
bool CachedProfileDWord::FindKept(std::uint64_t stamp, DWORD& value) const {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    // An odd sequence means a Keep is halfway through its stores, so this read goes to the
    // registry instead of the kept copy.
    if ((before & 1) != 0 || keptStamp_.load(std::memory_order_acquire) != stamp) return false;
    value = keptValue_.load(std::memory_order_acquire);
    return sequence_.load(std::memory_order_relaxed) == before;
}

void CachedProfileDWord::Keep(std::uint64_t stamp, DWORD value) const {
    // Only one thread publishes at a time. A thread that finds the mutex busy drops its value
    // rather than wait, and a later Read can keep it instead.
    std::unique_lock lock(publishMutex_, std::try_to_lock);
    if (!lock) return;
    const std::uint64_t sequence = sequence_.load(std::memory_order_relaxed);
    // The sequence is odd while the stamp and value are replaced, and even again, two higher, once
    // both are stored.
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    keptStamp_.store(stamp, std::memory_order_release);
    keptValue_.store(value, std::memory_order_release);
    sequence_.store(sequence + 2, std::memory_order_release);
}
