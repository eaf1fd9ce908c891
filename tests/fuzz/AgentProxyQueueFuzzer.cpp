// Arbitrary bytes as the shared region of an agent-proxy queue: two readers take what is for
// them, one leaves and another joins, and a writer appends; nothing is read or written outside
// the region, every record taken is whole, and the used length always stays inside the region.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/AgentProxyQueue.h"

using namespace agent_proxy;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The region is exactly the input (at least its header), so AddressSanitizer sees any access
    // past it.
    std::vector<BYTE> region(data, data + size);
    if (region.size() < kQueueHeaderSize) region.resize(kQueueHeaderSize, 0);
    AgentProxyQueue queue(region);
    const DWORD readers[] = {0x11, 0x22};
    const DWORD readerBits[] = {0x1, 0x2};
    for (int round = 0; round < 64; ++round) {
        const std::optional<std::vector<BYTE>> record =
            queue.Take(readers[round % 2], readerBits[round % 2], 0x3);
        if (queue.UsedBytes() < kQueueHeaderSize || queue.UsedBytes() > region.size()) std::abort();
        if (!record) {
            if (round % 2 == 1) break;
            continue;
        }
        if (record->size() < kRecordHeaderSize || record->size() > region.size()) std::abort();
        if (FieldAt(*record, 0) != record->size()) std::abort();
        const DWORD target = FieldAt(*record, offsetof(ACDREQUEST, dwProviderID)).value_or(0);
        if (target != readers[round % 2] && target != kAllProviders) std::abort();
    }
    // A reader leaving and another joining walk the queue too.
    queue.DropTakenByAll(0x1);
    queue.Forget(0x2);
    if (queue.UsedBytes() < kQueueHeaderSize || queue.UsedBytes() > region.size()) std::abort();
    // The queue takes records again after whatever it dropped.
    queue.AddReaders(1);
    const std::vector<BYTE> record = MakeRecord(kRecordHeaderSize, 0x11, kTypeOpen, 0);
    if (queue.Append(record) && queue.UsedBytes() > region.size()) std::abort();
    return 0;
}
