/*
 * Caches answers to key look-ups and value reads, keyed by an owner id and the case-folded name or
 * path, so equal names in different spellings share one entry. Every answer belongs to one
 * generation of the store's change counter: a look-up under any other generation misses, and
 * recording under a new one empties both maps first. Look-ups take the mutex shared, recordings
 * exclusively; folding happens before locking so the lock is held only for the map work.
 * CarryOverValue lets the cache survive a change whose only effect is one known value.
 */
#include "platform/RegistryReadCache.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/WideText.h"

namespace platform {
namespace {

// A case-folded name or path, on the stack when short, so a look-up allocates nothing.
class FoldedText {
public:
    explicit FoldedText(std::u16string_view name) {
        Reserve(name.size());
        Append(name);
    }
    // The reservation counts a separator after every component, one more than is written:
    // {"Software","Tapi"} reserves 14 units and writes 13.
    explicit FoldedText(std::span<const std::u16string_view> path) {
        std::size_t size = 0;
        for (std::u16string_view component : path) size += component.size() + 1;
        Reserve(size);
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (i != 0) data_[size_++] = u'\\';
            Append(path[i]);
        }
    }
    // Copying is deleted because data_ may point into this object's own inline_ array.
    FoldedText(const FoldedText&) = delete;
    FoldedText& operator=(const FoldedText&) = delete;

    std::u16string_view View() const { return {data_, size_}; }

private:
    // Called once, before any Append, which writes without bounds checks; text of up to 96 units
    // stays in inline_.
    void Reserve(std::size_t size) {
        if (size <= inline_.size()) return;
        heap_ = std::make_unique<char16_t[]>(size);
        data_ = heap_.get();
    }
    void Append(std::u16string_view text) {
        for (char16_t unit : text) {
            // Names are mostly ASCII: fold those here, the rest as the store does.
            if (unit >= 0x80) {
                unit = FoldCase(unit);
            } else if (unit >= u'A' && unit <= u'Z') {
                // ASCII upper case becomes lower by adding 0x20: 'A' (0x41) becomes 'a' (0x61);
                // other ASCII units stay as they are.
                unit = static_cast<char16_t>(unit + 0x20);
            }
            data_[size_++] = unit;
        }
    }

    std::array<char16_t, 96> inline_;
    std::unique_ptr<char16_t[]> heap_;
    char16_t* data_ = inline_.data();
    std::size_t size_ = 0;
};

}  // namespace

// Multiplicative hashing of the owner and the folded units, eight bytes at a time: short names
// hash in a few instructions.
std::size_t RegistryReadCache::EntryHash::operator()(const EntryView& entry) const {
    // Seeds with the owner and the length, then mixes four UTF-16 units per round; a 5-unit name
    // is one 8-byte round plus a zero-padded 2-byte tail.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash =
        static_cast<std::uint64_t>(entry.owner) * kMultiplier ^ entry.folded.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.folded.data());
    std::size_t left = entry.folded.size() * sizeof(char16_t);
    for (; left >= 8; left -= 8, bytes += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, 8);
        hash = (hash ^ chunk) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (left != 0) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, left);
        hash = (hash ^ chunk) * kMultiplier;
    }
    // Folds the high half into the low so a 32-bit size_t still depends on every bit.
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

bool RegistryReadCache::EntryEqual::Same(std::int64_t a_owner, std::u16string_view a,
                                         std::int64_t b_owner, std::u16string_view b) {
    // Both sides are already folded, so comparing the raw units matches names case-insensitively.
    return a_owner == b_owner && a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// There is no partial eviction: a new generation or a total past kMaxCachedBytes drops every
// entry. The cost counts only folded name bytes and data bytes.
void RegistryReadCache::MakeRoomLockHeld(std::uint64_t generation, std::size_t cost) {
    if (generation != generation_ || bytes_ + cost > kMaxCachedBytes) {
        keys_.clear();
        values_.clear();
        bytes_ = 0;
        generation_ = generation;
    }
    bytes_ += cost;
}

std::optional<LONG> RegistryReadCache::FindKey(std::uint64_t generation, std::int64_t parent,
                                               std::span<const std::u16string_view> path,
                                               std::int64_t& id) const {
    const FoldedText folded(path);
    std::shared_lock lock(mutex_);
    // An answer from another generation may no longer hold, so the caller must read the store.
    if (generation != generation_) return std::nullopt;
    const auto found = keys_.find(EntryView{parent, folded.View()});
    if (found == keys_.end()) return std::nullopt;
    id = found->second.id;
    // Failures such as ERROR_FILE_NOT_FOUND are cached too, so absent keys are also answered from
    // memory.
    return found->second.result;
}

void RegistryReadCache::RecordKey(std::uint64_t generation, std::int64_t parent,
                                  std::span<const std::u16string_view> path, LONG result,
                                  std::int64_t id) {
    const FoldedText folded(path);
    std::lock_guard lock(mutex_);
    MakeRoomLockHeld(generation, folded.View().size() * sizeof(char16_t));
    keys_.insert_or_assign(Entry{parent, std::u16string(folded.View())}, KeyAnswer{result, id});
}

std::optional<LONG> RegistryReadCache::FindValue(std::uint64_t generation, std::int64_t key,
                                                 std::u16string_view name, DWORD& type,
                                                 std::size_t limit, std::vector<BYTE>& data,
                                                 std::size_t& length) const {
    const FoldedText folded(name);
    std::shared_lock lock(mutex_);
    if (generation != generation_) return std::nullopt;
    const auto found = values_.find(EntryView{key, folded.View()});
    if (found == values_.end()) return std::nullopt;
    const ValueAnswer& answer = found->second;
    // On a failed result, type, length and data are left untouched.
    if (answer.result == ERROR_SUCCESS) {
        type = answer.type;
        length = answer.data.size();
        // Data is copied only when it fits `limit`; otherwise data is cleared while length still
        // gives the full size.
        if (length <= limit) {
            data.assign(answer.data.begin(), answer.data.end());
        } else {
            data.clear();
        }
    }
    return answer.result;
}

void RegistryReadCache::RecordValue(std::uint64_t generation, std::int64_t key,
                                    std::u16string_view name, LONG result, DWORD type,
                                    std::span<const BYTE> data) {
    // Values above kMaxCachedValueBytes are never recorded here.
    if (data.size() > kMaxCachedValueBytes) return;
    const FoldedText folded(name);
    std::lock_guard lock(mutex_);
    RecordValueLockHeld(generation, key, folded.View(), result, type, data);
}

void RegistryReadCache::RecordValueLockHeld(std::uint64_t generation, std::int64_t key,
                                            std::u16string_view folded, LONG result, DWORD type,
                                            std::span<const BYTE> data) {
    MakeRoomLockHeld(generation, data.size() + folded.size() * sizeof(char16_t));
    values_.insert_or_assign(
        Entry{key, std::u16string(folded)},
        ValueAnswer{result, type, std::vector<BYTE>(data.begin(), data.end())});
}

void RegistryReadCache::CarryOverValue(std::uint64_t from, std::uint64_t to, std::int64_t key,
                                       std::u16string_view name, LONG result, DWORD type,
                                       std::span<const BYTE> data) {
    const FoldedText folded(name);
    std::lock_guard lock(mutex_);
    // When the cache has moved to another generation or been reset since `from`, there is nothing
    // to carry over.
    if (generation_ != from) return;
    // Every other entry is kept under `to`, which is right only when this value is all that
    // changed between the two generations.
    generation_ = to;
    if (data.size() > kMaxCachedValueBytes) {
        // The old answer describes the replaced data, so it is dropped rather than kept.
        values_.erase(Entry{key, std::u16string(folded.View())});
        return;
    }
    // The generation already equals `to`, so MakeRoomLockHeld clears entries only when the byte
    // budget would be exceeded.
    RecordValueLockHeld(to, key, folded.View(), result, type, data);
}

}  // namespace platform
