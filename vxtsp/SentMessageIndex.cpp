/*
 * Maps each sent-id word to its latest id, and each id to the line that sent it.
 */
#include "vxtsp/SentMessageIndex.h"

void SentMessageIndex::Reserve(std::size_t words) {
    const std::lock_guard lock(mutex_);
    lineById_.reserve(words);
    idByWord_.reserve(words);
}

void SentMessageIndex::Record(const AnswerRoute& route, std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    const auto [word, added] = idByWord_.try_emplace(route.sentId, id);
    // When a word gets a new id, its old id is erased from lineById_, so a late failure for the
    // earlier message finds no line.
    if (!added) {
        lineById_.erase(word->second);
        word->second = id;
    }
    lineById_[id] = route.line;
}

ServerMessageTarget* SentMessageIndex::LineAnswering(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    const auto found = lineById_.find(id);
    return found != lineById_.end() ? found->second : nullptr;
}
