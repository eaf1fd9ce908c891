// One REG_DWORD profile value that is read on every trace check (DebugLevel), kept in memory
// between reads while the registry shows no change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Registry.h"
#include "platform/Types.h"

// Reads the value below HKEY_LOCAL_MACHINE, which it opens at its first read and keeps (as a
// process keeps the machine's root key: a machine root changed or a store replaced afterwards is
// not followed). What it read is kept together with the registry's change stamp
// (RegistryKey::ChangeStamp) and answered again while the stamp stays the same; so a value
// written by any process is seen by the next read, and a registry that cannot tell (stamp 0) is
// read every time. A missing key or value, or one that is not a 4-byte REG_DWORD, reads as 0.
//
// Thread-safe: any number of threads read at once. The kept value and its stamp are a
// sequence-counted pair of atomics, replaced by one thread at a time (`publishMutex_`, tried,
// never waited for); a read that meets a replacement under way reads the registry. The machine
// key is opened once under `openMutex_` and not changed afterwards.
class CachedProfileDWord {
public:
    CachedProfileDWord(std::u16string keyPath, std::u16string valueName);
    CachedProfileDWord(const CachedProfileDWord&) = delete;
    CachedProfileDWord& operator=(const CachedProfileDWord&) = delete;

    DWORD Read() const;

private:
    // The machine key, opened at the first call; null while it cannot be opened.
    const platform::RegistryKey* Machine() const;
    DWORD ReadFromRegistry(const platform::RegistryKey* machine) const;
    bool FindKept(std::uint64_t stamp, DWORD& value) const;
    void Keep(std::uint64_t stamp, DWORD value) const;

    const std::u16string keyPath_;
    const std::u16string valueName_;
    mutable std::mutex openMutex_;
    mutable platform::RegistryKey machine_;  // set once under openMutex_, then only read
    mutable std::atomic<bool> machineOpen_{false};
    mutable std::mutex publishMutex_;
    mutable std::atomic<std::uint64_t> sequence_{0};  // odd while the pair is being replaced
    mutable std::atomic<std::uint64_t> keptStamp_{0};
    mutable std::atomic<DWORD> keptValue_{0};
};
