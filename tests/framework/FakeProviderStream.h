// A ProviderStreamReader over items a test lists: version markers, fixed-size values and texts.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "framework/ProviderStreamReader.h"

namespace vxtest {

// Each read takes the next item, which must be of the kind and size read; anything else (or
// the end) throws schema_error, as a short or malformed record does.
class FakeProviderStream : public ProviderStreamReader {
public:
    struct Version {
        DWORD value;
    };
    using Item = std::variant<Version, std::vector<BYTE>, std::u16string>;

    FakeProviderStream& PutVersion(DWORD value) {
        items_.push_back(Version{value});
        return *this;
    }
    FakeProviderStream& PutDword(DWORD value) { return PutBytes(&value, sizeof(value)); }
    FakeProviderStream& PutBool(bool value) {
        const BYTE byte = value ? 1 : 0;
        return PutBytes(&byte, 1);
    }
    FakeProviderStream& PutString(std::u16string text) {
        items_.push_back(std::move(text));
        return *this;
    }
    FakeProviderStream& PutBytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const BYTE*>(data);
        items_.push_back(std::vector<BYTE>(bytes, bytes + size));
        return *this;
    }
    std::size_t Remaining() const { return items_.size(); }

    // Interface
    std::optional<DWORD> ReadVersion() override {
        if (items_.empty() || !std::holds_alternative<Version>(items_.front())) return {};
        const DWORD value = std::get<Version>(items_.front()).value;
        items_.pop_front();
        return value;
    }
    void Read(void* data, std::size_t size) override {
        if (items_.empty() || !std::holds_alternative<std::vector<BYTE>>(items_.front()) ||
            std::get<std::vector<BYTE>>(items_.front()).size() != size) {
            throw schema_error("record ends early");
        }
        std::memcpy(data, std::get<std::vector<BYTE>>(items_.front()).data(), size);
        items_.pop_front();
    }
    std::u16string ReadString() override {
        if (items_.empty() || !std::holds_alternative<std::u16string>(items_.front())) {
            throw schema_error("record ends early");
        }
        std::u16string text = std::move(std::get<std::u16string>(items_.front()));
        items_.pop_front();
        return text;
    }

private:
    std::deque<Item> items_;
};

}  // namespace vxtest
