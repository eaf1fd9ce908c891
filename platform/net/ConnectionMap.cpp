#include "platform/net/ConnectionMap.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform::net {
namespace {

struct Map {
    std::mutex mutex;
    std::map<std::pair<std::string, std::uint16_t>, MappedEndpoint> entries;
};

// Never destroyed, so a connection made during static destruction still finds it.
Map& TheMap() {
    static Map* const map = new Map;
    return *map;
}

}  // namespace

void MapConnection(const std::string& host, std::uint16_t port, MappedEndpoint endpoint) {
    Map& map = TheMap();
    std::lock_guard lock(map.mutex);
    map.entries[{host, port}] = std::move(endpoint);
}

void UnmapConnection(const std::string& host, std::uint16_t port) {
    Map& map = TheMap();
    std::lock_guard lock(map.mutex);
    map.entries.erase({host, port});
}

std::optional<MappedEndpoint> LookupConnection(const std::string& host, std::uint16_t port) {
    Map& map = TheMap();
    std::lock_guard lock(map.mutex);
    const auto it = map.entries.find({host, port});
    if (it == map.entries.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::net
