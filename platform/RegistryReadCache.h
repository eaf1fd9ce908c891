// The answers a registry store has read, kept in the process for as long as the store's change
// counter shows no change. Private to platform/: use Registry.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"

namespace platform {

// Answers of key look-ups (a path below a key: its id, ERROR_FILE_NOT_FOUND or
// ERROR_KEY_DELETED) and of value reads (type and bytes, ERROR_FILE_NOT_FOUND or
// ERROR_KEY_DELETED), each recorded under the generation (RegistryGeneration) that was current,
// and settled, before and after it was read. The cache holds the answers of one generation: a
// look-up under another one finds nothing, and the first answer recorded under a new one drops
// all the others. Names match without regard to case, as the store's do.
//
// Bounded: values longer than kMaxCachedValueBytes are not kept, and when the bytes kept would
// exceed kMaxCachedBytes the cache starts afresh.
//
// Thread-safe: look-ups share the cache's own lock, recordings take it alone; it is a leaf (the
// store's mutex may be held while it is taken, never the reverse).
class RegistryReadCache {
public:
    static constexpr std::size_t kMaxCachedValueBytes = 16 * 1024;
    static constexpr std::size_t kMaxCachedBytes = 4 * 1024 * 1024;

    // The key at `path` below `parent`: its result, and in `id` the key's id on success.
    std::optional<LONG> FindKey(std::uint64_t generation, std::int64_t parent,
                                std::span<const std::u16string_view> path, std::int64_t& id) const;
    void RecordKey(std::uint64_t generation, std::int64_t parent,
                   std::span<const std::u16string_view> path, LONG result, std::int64_t id);

    // The value `name` of `key` as RegistryStore::QueryValue answers it: its result, and on
    // success its type, length and (when the length is at most `limit`) its bytes.
    std::optional<LONG> FindValue(std::uint64_t generation, std::int64_t key,
                                  std::u16string_view name, DWORD& type, std::size_t limit,
                                  std::vector<BYTE>& data, std::size_t& length) const;
    // `data` is the whole value on success.
    void RecordValue(std::uint64_t generation, std::int64_t key, std::u16string_view name,
                     LONG result, DWORD type, std::span<const BYTE> data);

    // After a change of the value `name` of `key` that alone took the store from generation
    // `from` to `to`: the answers kept for `from` hold for `to` but that value's, which becomes
    // `result` (ERROR_SUCCESS with `type` and `data`, or ERROR_FILE_NOT_FOUND). Nothing is kept
    // when the cache holds another generation than `from`.
    void CarryOverValue(std::uint64_t from, std::uint64_t to, std::int64_t key,
                        std::u16string_view name, LONG result, DWORD type,
                        std::span<const BYTE> data);

private:
    // A key id and a case-folded name (a value's, or a path's components joined by '\').
    struct Entry {
        std::int64_t owner;
        std::u16string folded;
        bool operator==(const Entry&) const = default;
    };
    struct EntryView {
        std::int64_t owner;
        std::u16string_view folded;
    };
    struct EntryHash {
        using is_transparent = void;
        std::size_t operator()(const EntryView& entry) const;
        std::size_t operator()(const Entry& entry) const {
            return (*this)(EntryView{entry.owner, entry.folded});
        }
    };
    struct EntryEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return Same(a.owner, a.folded, b.owner, b.folded);
        }
        static bool Same(std::int64_t a_owner, std::u16string_view a, std::int64_t b_owner,
                         std::u16string_view b);
    };
    struct KeyAnswer {
        LONG result;
        std::int64_t id;
    };
    struct ValueAnswer {
        LONG result;
        DWORD type;
        std::vector<BYTE> data;
    };

    // Before an answer of `generation` costing `cost` bytes is recorded: empties the cache when
    // it holds another generation or the answer would take it beyond kMaxCachedBytes.
    void MakeRoomLockHeld(std::uint64_t generation, std::size_t cost);
    void RecordValueLockHeld(std::uint64_t generation, std::int64_t key,
                             std::u16string_view folded, LONG result, DWORD type,
                             std::span<const BYTE> data);

    mutable std::shared_mutex mutex_;
    std::uint64_t generation_ = 0;  // guarded by mutex_
    std::size_t bytes_ = 0;         // guarded by mutex_: value bytes and names kept
    std::unordered_map<Entry, KeyAnswer, EntryHash, EntryEqual> keys_;      // guarded by mutex_
    std::unordered_map<Entry, ValueAnswer, EntryHash, EntryEqual> values_;  // guarded by mutex_
};

}  // namespace platform
