// A fuzz input read front to back as the values a target needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Types.h"

namespace fuzz {

// Reads the input front to back; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    DWORD Dword() {
        DWORD value = 0;
        const std::size_t n = std::min(sizeof(value), size_);
        std::memcpy(&value, data_, n);
        Skip(n);
        return value;
    }
    // A text of up to 63 UTF-16 units, its length taken from the next word.
    std::u16string Text() {
        const std::size_t length = std::min<std::size_t>(Dword() % 64, size_ / 2);
        std::u16string text(length, u'\0');
        std::memcpy(text.data(), data_, length * 2);
        Skip(length * 2);
        return text;
    }

private:
    void Skip(std::size_t n) {
        data_ += n;
        size_ -= n;
    }
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace fuzz
