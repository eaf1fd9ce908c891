#pragma once

// Byte-vector helpers for the wire tests: hand-written hex in, hex out for readable failures,
// and the few protobuf wire primitives needed to build envelopes field by field.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

// "08 02 D2 0A 00" -> {0x08, 0x02, 0xD2, 0x0A, 0x00}; spaces are ignored.
inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    if (digits.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string ToHex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X ", b);
        out += cell;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

inline Bytes Varint(std::uint64_t value) {
    Bytes out;
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

// A length-delimited field (wire type 2) with the given payload.
inline Bytes LengthDelimited(int number, const Bytes& payload) {
    Bytes out = Varint((static_cast<std::uint64_t>(number) << 3) | 2);
    Bytes length = Varint(payload.size());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

}  // namespace korvex::test
