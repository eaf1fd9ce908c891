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

    // True with the cached store when it still is the file at the path; a cached store of a
    // removed or replaced file is dropped.
    bool Find(const std::filesystem::path& database, std::shared_ptr<RegistryStore>& out) {
        const std::string& key = database.native();
        FileIdentity identity;
        const bool exists = IdentifyFile(database, identity);
        std::optional<Entry> stale;
        {
            std::lock_guard lock(mutex_);
            const auto found = EntryFor(key);
            if (found == entries_.end()) return false;
            if (exists && found->identity == identity) {
                found->last_use = ++clock_;
                out = found->store;
                return true;
            }
            // Removed or replaced: never serve the old file.
            stale = std::move(*found);
            entries_.erase(found);
        }
        Release(std::move(*stale));
        return false;
    }

    LONG Acquire(const std::filesystem::path& database, std::shared_ptr<RegistryStore>& out) {
        if (Find(database, out)) return ERROR_SUCCESS;
        const std::string& key = database.native();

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

    std::vector<Entry>::iterator EntryFor(const std::string& path) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&path](const Entry& entry) { return entry.path == path; });
    }

    // Adds the store; gives back the entry it displaced, if any, for Release outside the lock.
    std::optional<Entry> Insert(const std::string& path, const FileIdentity& identity,
                                std::shared_ptr<RegistryStore> store) {
        std::optional<Entry> dropped;
        if (const auto found = EntryFor(path); found != entries_.end()) {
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

StoreCache* TheCache() {
    if (g_cache_destroyed.load(std::memory_order_acquire)) return nullptr;
    static StoreCache cache;
    return &cache;
}

}  // namespace

LONG AcquireRegistryStore(const std::filesystem::path& database,
                          std::shared_ptr<RegistryStore>& out) {
    out.reset();
    StoreCache* cache = TheCache();
    return cache != nullptr ? cache->Acquire(database, out) : RegistryStore::Open(database, out);
}

bool FindOpenRegistryStore(const std::filesystem::path& database,
                           std::shared_ptr<RegistryStore>& out) {
    out.reset();
    StoreCache* cache = TheCache();
    return cache != nullptr && cache->Find(database, out);
}

}  // namespace platform
