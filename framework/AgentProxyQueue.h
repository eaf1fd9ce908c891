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
// The readers of "AgentProx_Out" are told apart by one bit each (AgentProxyReaders). A record
// for every provider keeps, in its read-count field in the queue, the bits of the readers that
// have taken it, so that each attached reader takes it exactly once; it leaves the queue when
// every attached reader has.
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

    // The first record for `providerId`, or for every provider and not taken by `reader` so far
    // (the reader's bit), copied as it lies in the queue with its read count set to the number
    // of readers that took it before. A record addressed to this provider leaves the queue; one
    // for every provider is marked taken by `reader` and leaves once every reader of `attached`
    // (the bits of the attached readers) has taken it. Empty when no record is for this reader.
    // Records of other providers stay.
    std::optional<std::vector<BYTE>> Take(DWORD providerId, DWORD reader, DWORD attached);
    // A reader now holding the bit `reader` has taken nothing yet: its bit is cleared from every
    // record (a reader that held it before may have left marks).
    void Forget(DWORD reader);
    // Removes the records for every provider that each reader of `attached` has taken (after a
    // reader left, some may wait for nobody else). Records nobody took stay for later readers.
    void DropTakenByAll(DWORD attached);

private:
    // The used length, checked; an impossible one empties the queue first.
    std::size_t CheckedUsed();
    // Calls `visit(position, length)` for each whole record in order until it answers false; a
    // record that cannot be delimited ends the walk and is dropped with the rest. `visit` may
    // remove the record it is given (Remove) and then answers where the walk goes on.
    template <typename Visit>
    void Walk(Visit&& visit);
    // Moves the bytes after the record at `position` down over it.
    void Remove(std::size_t position, std::size_t length);
    DWORD Load(std::size_t offset) const;
    void Store(std::size_t offset, DWORD value);
    void Report(std::u16string_view problem) const;

    std::span<BYTE> region_;
    ProblemSink problems_;
};
