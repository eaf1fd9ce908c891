/*
 * Implements the process-wide connection map: entries keyed by lower-cased host and port, seeded
 * once from the environment on first use, and a record of every lookup. Set, Clear, Lookup and
 * Requests each hold the one mutex while they touch the entries or the record.
 */
#include "platform/net/ConnectionMap.h"

#include <algorithm>
#include <cstdlib>

#include "platform/net/ConnectionMapping.h"

namespace platform::net {
namespace {

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        // Only ASCII A-Z are lowered; every other byte, UTF-8 ones included, stays as it is.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

}  // namespace

ConnectionMap& ConnectionMap::Instance() {
    static ConnectionMap map;
    static std::once_flag seeded;
    // call_once seeds the map on the first Instance call only, so entries set or cleared later are
    // never overwritten by the environment. A variable with any invalid entry adds none.
    std::call_once(seeded, [] { map.SetFromEnvironment(); });
    return map;
}

void ConnectionMap::SetFromEnvironment() {
    const char* text = std::getenv(kConnectionMapVariable);
    if (text == nullptr) return;
    const std::optional<std::vector<ConnectionMapping>> mappings = ParseConnectionMappings(text);
    if (!mappings) return;
    for (const ConnectionMapping& mapping : *mappings) {
        Set(mapping.host, mapping.port, mapping.target);
    }
}

void ConnectionMap::Set(std::string_view host, std::uint16_t port, Endpoint target) {
    std::string key = AsciiLower(host);
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        // The same host and port replace the target in place, so each pair has at most one entry.
        if (entry.host == key && entry.port == port) {
            entry.target = std::move(target);
            return;
        }
    }
    entries_.push_back(Entry{std::move(key), port, std::move(target)});
}

void ConnectionMap::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    requests_.clear();
}

std::optional<Endpoint> ConnectionMap::Lookup(std::string_view host, std::uint16_t port) {
    const std::string key = AsciiLower(host);
    std::lock_guard lock(mutex_);
    // The record keeps the host as it was asked for, not lower-cased, and it is written even when
    // no entry matches.
    requests_.push_back(RequestedConnection{std::string(host), port});
    for (const Entry& entry : entries_) {
        if (entry.host == key && entry.port == port) return entry.target;
    }
    return std::nullopt;
}

std::vector<RequestedConnection> ConnectionMap::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace platform::net
