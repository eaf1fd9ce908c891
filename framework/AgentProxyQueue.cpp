/*
 * Keeps agent-proxy request records in one shared byte region: a queue header with the used length
 * and the number of attached readers, then records laid end to end. Each record opens with an
 * ACDREQUEST header whose first field is its size. Header fields go through Load and Store, which
 * copy DWORDs so no alignment is assumed. Append adds at the used end; Take, Forget and
 * DropTakenByAll go through Walk, which truncates the queue at the first record it cannot delimit.
 * A record for all providers carries one dwReadCount bit for each reader that has taken it.
 */
#include "framework/AgentProxyQueue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace agent_proxy {

std::vector<BYTE> MakeRecord(std::size_t size, DWORD providerId, DWORD type, DWORD lineDeviceId) {
    // The record is never shorter than its header and starts zeroed, so untouched fields read 0;
    // dwSize holds the length actually made.
    std::vector<BYTE> record(std::max(size, kRecordHeaderSize), 0);
    ACDREQUEST header{};
    header.dwSize = static_cast<DWORD>(record.size());
    header.dwProviderID = providerId;
    header.dwType = type;
    header.dwLineDeviceID = lineDeviceId;
    std::memcpy(record.data(), &header, sizeof header);
    return record;
}

std::u16string FixedName(const char16_t (&field)[16]) {
    std::size_t length = 0;
    while (length < 16 && field[length] != 0) ++length;
    return std::u16string(field, length);
}

}  // namespace agent_proxy

using namespace agent_proxy;

AgentProxyQueue::AgentProxyQueue(std::span<BYTE> region, ProblemSink problems)
    : region_(region), problems_(std::move(problems)) {}

DWORD AgentProxyQueue::Load(std::size_t offset) const {
    DWORD value = 0;
    std::memcpy(&value, region_.data() + offset, sizeof value);
    return value;
}

void AgentProxyQueue::Store(std::size_t offset, DWORD value) {
    std::memcpy(region_.data() + offset, &value, sizeof value);
}

void AgentProxyQueue::Report(std::u16string_view problem) const {
    if (problems_) problems_(problem);
}

void AgentProxyQueue::Initialise(DWORD readers) {
    Store(kUsedOffset, kQueueHeaderSize);
    Store(kReadersOffset, readers);
}

DWORD AgentProxyQueue::UsedBytes() const { return Load(kUsedOffset); }

DWORD AgentProxyQueue::AttachedReaders() const { return Load(kReadersOffset); }

void AgentProxyQueue::AddReaders(int delta) {
    const long long readers = static_cast<long long>(AttachedReaders()) + delta;
    // Clamped to 0..0xFFFFFFFF: 2 readers with a delta of -3 give 0.
    Store(kReadersOffset,
          readers < 0 ? 0 : static_cast<DWORD>(std::min<long long>(readers, 0xFFFFFFFF)));
}

bool AgentProxyQueue::IsEmpty() const {
    const DWORD used = UsedBytes();
    return used <= kQueueHeaderSize || used > region_.size();
}

std::size_t AgentProxyQueue::CheckedUsed() {
    const DWORD used = Load(kUsedOffset);
    // A used length outside the region would make every offset after it wrong, so the queue is
    // emptied and the reset is reported.
    if (used < kQueueHeaderSize || used > region_.size()) {
        Report(u"queue's used length lies outside the queue; queue emptied");
        Store(kUsedOffset, kQueueHeaderSize);
        return kQueueHeaderSize;
    }
    return used;
}

bool AgentProxyQueue::Append(std::span<const BYTE> record) {
    if (record.size() < kRecordHeaderSize || record.size() > kMaxRecordSize) return false;
    // Walk steps from record to record by dwSize, so dwSize must equal the record's length.
    if (FieldAt(record, 0) != record.size()) return false;
    if (AttachedReaders() == 0) return false;
    const std::size_t used = CheckedUsed();
    if (record.size() > region_.size() - used) return false;
    std::memcpy(region_.data() + used, record.data(), record.size());
    Store(used + offsetof(ACDREQUEST, dwReadCount), 0);
    Store(kUsedOffset, static_cast<DWORD>(used + record.size()));
    return true;
}

namespace {
// What a visit of one record tells the walk.
enum class Step { kNext, kRemoved, kStop };
constexpr std::size_t kProviderField = offsetof(ACDREQUEST, dwProviderID);
constexpr std::size_t kReadMarksField = offsetof(ACDREQUEST, dwReadCount);
}  // namespace

template <typename Visit>
void AgentProxyQueue::Walk(Visit&& visit) {
    std::size_t position = kQueueHeaderSize;
    // The used length is read again after each visit, since a removal shortens the queue.
    for (std::size_t used = CheckedUsed(); position < used; used = UsedBytes()) {
        const std::size_t left = used - position;
        // The length is read only when a whole DWORD is left, so a short tail is never read past
        // the used end.
        const DWORD length = left >= sizeof(DWORD) ? Load(position) : 0;
        if (left < kRecordHeaderSize || length < kRecordHeaderSize || length > left) {
            // The record cannot be delimited, nor anything after it.
            Report(u"record length lies outside the queue; the rest of the queue dropped");
            Store(kUsedOffset, static_cast<DWORD>(position));
            return;
        }
        switch (visit(position, std::size_t{length})) {
            case Step::kNext:
                position += length;
                break;
            case Step::kRemoved:
                // Remove shifted the next record onto this position, so the walk stays where it
                // is.
                break;
            case Step::kStop:
                return;
        }
    }
}

void AgentProxyQueue::Remove(std::size_t position, std::size_t length) {
    const std::size_t used = UsedBytes();
    std::memmove(region_.data() + position, region_.data() + position + length,
                 used - position - length);
    Store(kUsedOffset, static_cast<DWORD>(used - length));
}

std::optional<std::vector<BYTE>> AgentProxyQueue::Take(DWORD providerId, DWORD reader,
                                                       DWORD attached) {
    std::optional<std::vector<BYTE>> taken;
    Walk([&](std::size_t position, std::size_t length) {
        const DWORD target = Load(position + kProviderField);
        const DWORD marks = Load(position + kReadMarksField);
        const bool forEveryone = target == kAllProviders;
        // A record for all providers is skipped once this reader's bit is set; any other record is
        // taken only by the provider it names.
        if (forEveryone ? (marks & reader) != 0 : target != providerId) return Step::kNext;
        const auto begin = region_.begin() + static_cast<std::ptrdiff_t>(position);
        taken.emplace(begin, begin + static_cast<std::ptrdiff_t>(length));
        // The copy's dwReadCount holds how many readers took the record before: marks 0b101 give
        // 2.
        PutField(*taken, kReadMarksField, static_cast<DWORD>(std::popcount(marks)));
        if (forEveryone) {
            Store(position + kReadMarksField, marks | reader);
            // With attached 0b111, marks 0b001 and reader 0b010, the marks become 0b011, so the
            // record stays for the third reader.
            if (((marks | reader) & attached) != attached) return Step::kStop;
        }
        Remove(position, length);
        return Step::kStop;
    });
    return taken;
}

void AgentProxyQueue::Forget(DWORD reader) {
    Walk([&](std::size_t position, std::size_t /*length*/) {
        Store(position + kReadMarksField, Load(position + kReadMarksField) & ~reader);
        return Step::kNext;
    });
}

void AgentProxyQueue::DropTakenByAll(DWORD attached) {
    Walk([&](std::size_t position, std::size_t length) {
        const DWORD marks = Load(position + kReadMarksField);
        // Unmarked records stay even when no reader is attached. With attached 0b011, marks 0b011
        // drop the record and marks 0b001 keep it.
        const bool done = Load(position + kProviderField) == kAllProviders && marks != 0 &&
                          (marks & attached) == attached;
        if (!done) return Step::kNext;
        Remove(position, length);
        return Step::kRemoved;
    });
}
