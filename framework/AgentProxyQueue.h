// One agent-proxy queue on a plain byte region.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/AgentProxyRecord.h"
#include "platform/Types.h"

// The queue logic of "AgentProx_Out" and "AgentProx_In" on the bytes of a region: the header
// (used bytes, attached readers) and the records back to back. The region may be written by
// another process at any time, so every value read from it is checked before use: the used
// length against the region, each record's length against the header size and the used length.
// A queue whose used length is impossible is emptied; a record whose length is impossible ends
// the walk, and it and everything after it are dropped (the rest cannot be delimited). Each
// drop is reported to the problem sink. Nothing is read or written outside the region.
//
// Not thread-safe: the caller holds the queue's semaphore (or owns the region) for every call.
class AgentProxyQueue {
public:
    // Receives a description of each malformed part that was dropped.
    using ProblemSink = std::function<void(std::u16string_view problem)>;

    // `region` must hold at least the header.
    explicit AgentProxyQueue(std::span<BYTE> region, ProblemSink problems = {});

    // An empty queue with `readers` attached readers.
    void Initialise(DWORD readers);
    DWORD UsedBytes() const;
    DWORD AttachedReaders() const;
    // Adds `delta` to the attached readers, never below 0.
    void AddReaders(int delta);
    bool IsEmpty() const;

    // Appends a record: its read count is set to 0 in the copy written. False (nothing written)
    // for a record shorter than its header or whose length field differs from its size, while
    // no reader is attached, or when it does not fit.
    bool Append(std::span<const BYTE> record);

    // The first record for `providerId` (or for every provider), copied as it lies in the queue
    // (read count as it was); its read count in the queue goes up by one, and it leaves the
    // queue when it was addressed to this provider or every attached reader has now taken it.
    // Empty when no record is for this provider. Records of other providers stay.
    std::optional<std::vector<BYTE>> Take(DWORD providerId);

private:
    // The used length, checked; an impossible one empties the queue first.
    std::size_t CheckedUsed();
    DWORD Load(std::size_t offset) const;
    void Store(std::size_t offset, DWORD value);
    void Report(std::u16string_view problem) const;

    std::span<BYTE> region_;
    ProblemSink problems_;
};
