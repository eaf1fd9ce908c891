#include "framework/AgentProxyQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace agent_proxy {

std::vector<BYTE> MakeRecord(std::size_t size, DWORD providerId, DWORD type, DWORD lineDeviceId) {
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
    Store(kReadersOffset,
          readers < 0 ? 0 : static_cast<DWORD>(std::min<long long>(readers, 0xFFFFFFFF)));
}

bool AgentProxyQueue::IsEmpty() const {
    const DWORD used = UsedBytes();
    return used <= kQueueHeaderSize || used > region_.size();
}

std::size_t AgentProxyQueue::CheckedUsed() {
    const DWORD used = Load(kUsedOffset);
    if (used < kQueueHeaderSize || used > region_.size()) {
        Report(u"queue's used length lies outside the queue; queue emptied");
        Store(kUsedOffset, kQueueHeaderSize);
        return kQueueHeaderSize;
    }
    return used;
}

bool AgentProxyQueue::Append(std::span<const BYTE> record) {
    if (record.size() < kRecordHeaderSize || record.size() > kMaxRecordSize) return false;
    if (FieldAt(record, 0) != record.size()) return false;
    if (AttachedReaders() == 0) return false;
    const std::size_t used = CheckedUsed();
    if (record.size() > region_.size() - used) return false;
    std::memcpy(region_.data() + used, record.data(), record.size());
    Store(used + offsetof(ACDREQUEST, dwReadCount), 0);
    Store(kUsedOffset, static_cast<DWORD>(used + record.size()));
    return true;
}

std::optional<std::vector<BYTE>> AgentProxyQueue::Take(DWORD providerId) {
    std::size_t used = CheckedUsed();
    std::size_t position = kQueueHeaderSize;
    while (position < used) {
        const std::size_t left = used - position;
        const DWORD length = left >= sizeof(DWORD) ? Load(position) : 0;
        if (left < kRecordHeaderSize || length < kRecordHeaderSize || length > left) {
            // The record cannot be delimited, nor anything after it.
            Report(u"record length lies outside the queue; the rest of the queue dropped");
            Store(kUsedOffset, static_cast<DWORD>(position));
            return std::nullopt;
        }
        const DWORD target = Load(position + offsetof(ACDREQUEST, dwProviderID));
        if (target != providerId && target != kAllProviders) {
            position += length;
            continue;
        }
        std::vector<BYTE> copy(region_.begin() + static_cast<std::ptrdiff_t>(position),
                               region_.begin() + static_cast<std::ptrdiff_t>(position + length));
        const std::size_t countOffset = position + offsetof(ACDREQUEST, dwReadCount);
        const DWORD readCount = Load(countOffset);
        const DWORD taken = readCount == 0xFFFFFFFFu ? readCount : readCount + 1;
        Store(countOffset, taken);
        if (target == providerId || taken >= AttachedReaders()) {
            std::memmove(region_.data() + position, region_.data() + position + length,
                         used - position - length);
            used -= length;
            Store(kUsedOffset, static_cast<DWORD>(used));
        }
        return copy;
    }
    return std::nullopt;
}
