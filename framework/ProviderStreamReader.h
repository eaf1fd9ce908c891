// What a line reads its record of provider data from.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Types.h"

// Provider data that ends early or is malformed.
class schema_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reader of the provider's stored data, positioned at one line's record. Every read either
// yields the whole item or throws schema_error; nothing is read past the data's end.
//
// Thread-compatible: one initialising thread reads it.
class ProviderStreamReader {
public:
    virtual ~ProviderStreamReader() = default;

    // The version marker at the current position, consumed when present; none otherwise.
    virtual std::optional<DWORD> ReadVersion() = 0;
    // `size` bytes into `data`.
    virtual void Read(void* data, std::size_t size) = 0;
    // One stored text.
    virtual std::u16string ReadString() = 0;

    DWORD ReadDword() {
        DWORD value = 0;
        Read(&value, sizeof(value));
        return value;
    }
    bool ReadBool() {
        BYTE value = 0;
        Read(&value, sizeof(value));
        return value != 0;
    }
};
