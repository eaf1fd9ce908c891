#include "platform/RegistryStoreCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/RegistryStore.h"

namespace platform {
namespace {

// Stores kept open beyond the keys that use them. Tests give each test a root of its own, so an
// unbounded cache would hold a connection (and its file descriptors) for every root ever used.
constexpr std::size_t kMaxCachedStores = 8;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool IdentifyFile(const std::filesystem::path& file, FileIdentity& identity) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// Set when the cache below is destroyed; constant-initialised and trivially destructible, so it
// can still be read by a late caller during process exit or module unload.
constinit std::atomic<bool> g_cache_destroyed{false};

// The cached store stays open, so its file's inode stays allocated even after the file is
// unlinked: a new file at the same path cannot carry the same device and inode.
class StoreCache {
public:
    StoreCache() = default;
    StoreCache(const StoreCache&) = delete;
    StoreCache& operator=(const StoreCache&) = delete;
    ~StoreCache() {
        std::vector<Entry> entries;
        {
            std::lock_guard lock(mutex_);
            g_cache_destroyed.store(true, std::memory_order_release);
            entries.swap(entries_);
        }
        for (Entry& entry : entries) Release(std::move(entry));
    }

    LONG Acquire(const std::filesystem::path& database, std::shared_ptr<RegistryStore>& out) {
        const std::string key = database.string();
        FileIdentity identity;
        const bool exists = IdentifyFile(database, identity);
        std::optional<Entry> stale;
        {
            std::lock_guard lock(mutex_);
            const auto found = Find(key);
            if (found != entries_.end()) {
                if (exists && found->identity == identity) {
                    found->last_use = ++clock_;
                    out = found->store;
                    return ERROR_SUCCESS;
                }
                // Removed or replaced: never serve the old file.
                stale = std::move(*found);
                entries_.erase(found);
            }
        }
        if (stale) Release(std::move(*stale));

        std::shared_ptr<RegistryStore> store;
        if (const LONG result = RegistryStore::Open(database, store); result != ERROR_SUCCESS) {
            return result;
        }
        // Identified after opening: the open may just have created the file.
        FileIdentity opened;
        if (IdentifyFile(database, opened)) {
            std::optional<Entry> dropped;
            {
                std::lock_guard lock(mutex_);
                dropped = Insert(key, opened, store);
            }
            if (dropped) Release(std::move(*dropped));
        }
        out = std::move(store);
        return ERROR_SUCCESS;
    }

private:
    struct Entry {
        std::string path;
        FileIdentity identity;
        std::shared_ptr<RegistryStore> store;
        std::uint64_t last_use = 0;
    };

    std::vector<Entry>::iterator Find(const std::string& path) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&path](const Entry& entry) { return entry.path == path; });
    }

    // Adds the store; gives back the entry it displaced, if any, for Release outside the lock.
    std::optional<Entry> Insert(const std::string& path, const FileIdentity& identity,
                                std::shared_ptr<RegistryStore> store) {
        std::optional<Entry> dropped;
        if (const auto found = Find(path); found != entries_.end()) {
            // Another thread opened the same path meanwhile; keep the one opened last.
            dropped = std::exchange(*found, Entry{path, identity, std::move(store), ++clock_});
            return dropped;
        }
        if (entries_.size() >= kMaxCachedStores) {
            const auto oldest = std::min_element(
                entries_.begin(), entries_.end(),
                [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
            dropped = std::move(*oldest);
            entries_.erase(oldest);
        }
        entries_.push_back(Entry{path, identity, std::move(store), ++clock_});
        return dropped;
    }

    // Drops the cache's reference outside the cache's lock. Closing a connection whose file has
    // been removed or replaced leaves the new file's log alone: SQLite skips the checkpoint and
    // the log's removal when the path no longer names the connection's file.
    static void Release(Entry entry) { entry.store.reset(); }

    std::mutex mutex_;
    std::vector<Entry> entries_;  // guarded by mutex_
    std::uint64_t clock_ = 0;     // guarded by mutex_
};

}  // namespace

LONG AcquireRegistryStore(const std::filesystem::path& database,
                          std::shared_ptr<RegistryStore>& out) {
    out.reset();
    if (g_cache_destroyed.load(std::memory_order_acquire)) {
        return RegistryStore::Open(database, out);
    }
    static StoreCache cache;
    return cache.Acquire(database, out);
}

}  // namespace platform
