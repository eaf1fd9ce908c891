/*
 * Parses and writes connection-map entries of the form host:port=address:port. Each side is split
 * at its last colon, and the host is checked against DNS characters and length. The target must be
 * a numeric IPv4 address or a bracketed IPv6 one, as the system's inet_pton confirms. Any failure
 * gives no result, and the list parser refuses the whole list for one bad entry.
 */
#include "platform/net/ConnectionMapping.h"

// The system's address parser (this file uses none of the project's Win32 names).
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <charconv>

namespace platform::net {
namespace {

// The longest host name DNS allows.
constexpr std::size_t kLongestHost = 253;

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // Up to five digits are read. from_chars must consume all of them, so signs and spaces are
    // refused, 0 is refused, and 65536 to 99999 fail the range check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsNumericAddress(const std::string& address) {
    // Large enough for either family's binary form: 4 bytes for IPv4, 16 for IPv6.
    unsigned char bytes[16];
    return inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

// Splits "name:port" at its last colon.
bool SplitPort(std::string_view text, std::string_view& name, std::uint16_t& port) {
    // The last colon is used, so "[::1]:40123" splits into "[::1]" and 40123.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::optional<std::uint16_t> parsed = ParsePort(text.substr(colon + 1));
    if (!parsed) return false;
    name = text.substr(0, colon);
    port = *parsed;
    return true;
}

}  // namespace

std::optional<ConnectionMapping> ParseConnectionMapping(std::string_view text) {
    // The first '=' divides the entry. An address side that still holds '=' then fails the
    // numeric-address check.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    ConnectionMapping mapping;
    std::string_view host;
    std::string_view address;
    if (!SplitPort(text.substr(0, equals), host, mapping.port)) return std::nullopt;
    if (!SplitPort(text.substr(equals + 1), address, mapping.target.port)) return std::nullopt;
    if (host.empty() || host.size() > kLongestHost ||
        !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
        return std::nullopt;
    }
    // Brackets are removed before the address is checked. A one-character side such as "[" does
    // not count as bracketed.
    const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) address = address.substr(1, address.size() - 2);
    mapping.host = std::string(host);
    mapping.target.address = std::string(address);
    // An IPv6 address holds colons: it must come in brackets, so its port stays readable.
    const bool ipv6 = mapping.target.address.find(':') != std::string::npos;
    if (ipv6 != bracketed || !IsNumericAddress(mapping.target.address)) return std::nullopt;
    return mapping;
}

std::optional<std::vector<ConnectionMapping>> ParseConnectionMappings(std::string_view text) {
    std::vector<ConnectionMapping> mappings;
    while (!text.empty()) {
        // For the last entry, comma is npos, and substr takes the rest of the text.
        const std::size_t comma = text.find(',');
        const std::optional<ConnectionMapping> mapping =
            ParseConnectionMapping(text.substr(0, comma));
        if (!mapping) return std::nullopt;
        mappings.push_back(*mapping);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // A trailing comma leaves an empty last entry, which refuses the whole list. An empty
        // input gives an empty list.
        if (text.empty()) return std::nullopt;
    }
    return mappings;
}

std::string FormatConnectionMapping(const ConnectionMapping& mapping) {
    // Brackets are added back for any address with a colon, so the written form parses again.
    const bool ipv6 = mapping.target.address.find(':') != std::string::npos;
    const std::string address =
        ipv6 ? "[" + mapping.target.address + "]" : mapping.target.address;
    return mapping.host + ":" + std::to_string(mapping.port) + "=" + address + ":" +
           std::to_string(mapping.target.port);
}

}  // namespace platform::net
