// The process's open registry stores, one per database file, shared by every RegistryKey.
// Private to platform/: use Registry.h.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/Types.h"

namespace platform {

class RegistryStore;

// Gives the open store of `database`, opening it (creating the file as RegistryStore::Open does)
// when this process has none yet, or when the cached one no longer is the file at that path
// (the file was removed, or replaced by another one: its device and inode differ).
//
// Lifetime: the cache is a function-local static; it keeps a few recently used stores open until
// process exit or the unload of the module holding this copy of the platform code. Keys keep
// their own shared reference, so a store outlives the cache while a key uses it. Calls made after
// the cache has been destroyed open an uncached store.
// Threading: safe from any thread; the cache's own mutex is held only for the lookup, never while
// the store is used (a store serialises its users with its own mutex).
[[nodiscard]] LONG AcquireRegistryStore(const std::filesystem::path& database,
                                        std::shared_ptr<RegistryStore>& out);

// The open store of `database` when this process has one and it still is the file at that path
// (one `stat`); false otherwise, without opening or creating anything.
[[nodiscard]] bool FindOpenRegistryStore(const std::filesystem::path& database,
                                         std::shared_ptr<RegistryStore>& out);

}  // namespace platform
