// Which line an answer of the server goes to, by the id of the message it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "vxtsp/SessionOutbox.h"

// The messages the lines wait on (a route with a sent-id word), recorded by id as each is
// numbered, so that a failure finds the line it answers in constant time. A word keeps one entry:
// its next message's id replaces the one before, so the index holds at most one entry per word.
//
// Lifetime: a member of the device; the lines it names outlive it.
// Thread-safe: one leaf mutex. Record runs under the client's socket lock (while the message is
// numbered, before its bytes are handed to the socket), LineAnswering on the I/O thread alone.
class SentMessageIndex {
public:
    // Room for this many words without growing.
    void Reserve(std::size_t words);
    // `id` went out for `route` (whose sentId and line are set).
    void Record(const AnswerRoute& route, std::uint64_t id);
    // The line whose message went out with `id`; null when none did (or 0).
    ServerMessageTarget* LineAnswering(std::uint64_t id);

private:
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, ServerMessageTarget*> lineById_;     // guarded by mutex_
    std::unordered_map<const SentMessageId*, std::uint64_t> idByWord_;     // guarded by mutex_
};
