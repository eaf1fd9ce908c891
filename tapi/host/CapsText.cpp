/*
 * Renders a provider's LINEDEVCAPS and LINEADDRESSCAPS answers as indented text, reading their
 * sizes and offsets as values that may be wrong. Answer first trims the bytes to the provider's
 * dwUsedSize; Fixed then copies the fixed part into a zeroed structure, and Text pulls a
 * variable-part string only when its offset and size fall inside the trimmed bytes. FormatLineCaps
 * writes the line's header and fields, then FormatAddress appends one block per address answer in
 * the order given. Fields newer than the oldest fixed part are printed only when the used bytes
 * reach them.
 */
#include "tapi/host/CapsText.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/PrintableText.h"
#include "tapi/TapiStructs.h"

namespace tapi {
namespace {

// The oldest fixed parts TAPI knows (1.3): nothing shorter is described field by field.
constexpr std::size_t kDevCapsOldest = offsetof(LINEDEVCAPS, dwLineFeatures);
constexpr std::size_t kAddressCapsOldest = 176;

std::string Hex(DWORD value) {
    char text[16];
    // 255 prints as 0xFF; sixteen bytes hold any 32-bit value with its prefix and NUL.
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
    return text;
}

// A provider's answer: its bytes, limited to what it says it used (and holds).
class Answer {
public:
    explicit Answer(std::span<const BYTE> bytes) : bytes_(bytes) {
        // dwUsedSize is the third DWORD of the header, after dwTotalSize and dwNeededSize, so it
        // is read only once twelve bytes are present; shorter input stays untrimmed.
        if (bytes_.size() >= 3 * sizeof(DWORD)) {
            DWORD used = 0;
            std::memcpy(&used, bytes_.data() + 2 * sizeof(DWORD), sizeof(used));
            // Taking the smaller keeps the span inside the buffer: of 300 bytes with dwUsedSize
            // 200 only 200 remain, while a claim of 500 leaves all 300.
            bytes_ = bytes_.first(std::min<std::size_t>(used, bytes_.size()));
        }
    }
    std::size_t Size() const { return bytes_.size(); }

    // The fixed part, zero-filled past the used bytes.
    template <typename Struct>
    Struct Fixed() const {
        Struct value{};
        // Copying at most the trimmed size means a short answer is never read past its span.
        std::memcpy(&value, bytes_.data(), std::min(bytes_.size(), sizeof(Struct)));
        return value;
    }
    // The UTF-16 text at offset/size, without its terminating NULs; none when out of range.
    std::optional<std::u16string> Text(DWORD offset, DWORD size) const {
        if (size == 0) return std::u16string();
        // Summing in 64 bits stops a large offset plus size, such as 0xFFFFFFF0 + 0x20, from
        // wrapping to a small end that would pass the range check.
        const std::uint64_t end = std::uint64_t{offset} + size;
        // An odd size cannot hold whole UTF-16 units, so it counts as out of range like a bad
        // offset.
        if (end > bytes_.size() || size % 2 != 0) return std::nullopt;
        std::u16string text(size / 2, u'\0');
        // A byte copy instead of a cast, since the offset need not be aligned for char16_t.
        std::memcpy(text.data(), bytes_.data() + offset, size);
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        return text;
    }

private:
    std::span<const BYTE> bytes_;
};

std::string Shown(const std::optional<std::u16string>& text) {
    if (!text) return "(out of range)";
    return platform::PrintableText(*text);
}

// A NUL-separated list as "a, b".
std::string ShownList(const std::optional<std::u16string>& list) {
    if (!list) return "(out of range)";
    std::string shown;
    std::size_t start = 0;
    // Walks the segments between NULs; empty ones from doubled separators are skipped, so
    // u"a\0\0b" shows as "a, b".
    while (start < list->size()) {
        std::size_t end = list->find(u'\0', start);
        if (end == std::u16string::npos) end = list->size();
        if (end > start) {
            if (!shown.empty()) shown += ", ";
            shown += platform::PrintableText(std::u16string_view(*list).substr(start, end - start));
        }
        // When end was set to the size, start passes the size and the loop ends.
        start = end + 1;
    }
    return shown;
}

void Field(std::string& out, std::string_view indent, std::string_view name, std::string value) {
    out += indent;
    out += name;
    out += ": ";
    out += value;
    out += '\n';
}

void FormatAddress(std::string& out, std::size_t index, std::span<const BYTE> bytes) {
    out += "  Address " + std::to_string(index) + "\n";
    const Answer answer(bytes);
    // Checked against the trimmed size, so an answer with a small dwUsedSize counts as too short
    // even in a large buffer.
    if (answer.Size() < kAddressCapsOldest) {
        out += "    (too short)\n";
        return;
    }
    const auto caps = answer.Fixed<LINEADDRESSCAPS>();
    constexpr std::string_view in = "    ";
    Field(out, in, "Address", Shown(answer.Text(caps.dwAddressOffset, caps.dwAddressSize)));
    Field(out, in, "Sharing", Hex(caps.dwAddressSharing));
    Field(out, in, "Address states", Hex(caps.dwAddressStates));
    Field(out, in, "Call states", Hex(caps.dwCallStates));
    Field(out, in, "Call features", Hex(caps.dwCallFeatures));
    Field(out, in, "Call info states", Hex(caps.dwCallInfoStates));
    Field(out, in, "Address features", Hex(caps.dwAddressFeatures));
    Field(out, in, "Address capability flags", Hex(caps.dwAddrCapFlags));
    Field(out, in, "Disconnect modes", Hex(caps.dwDisconnectModes));
    Field(out, in, "Media modes", Hex(caps.dwAvailableMediaModes));
    Field(out, in, "Calls (active, on hold, pending)",
          std::to_string(caps.dwMaxNumActiveCalls) + ", " +
              std::to_string(caps.dwMaxNumOnHoldCalls) + ", " +
              std::to_string(caps.dwMaxNumOnHoldPendingCalls));
    // An empty device-class list is left out instead of shown as a blank field.
    if (caps.dwDeviceClassesSize != 0) {
        Field(out, in, "Device classes",
              ShownList(answer.Text(caps.dwDeviceClassesOffset, caps.dwDeviceClassesSize)));
    }
}

}  // namespace

std::string FormatLineCaps(std::span<const BYTE> devCaps,
                           const std::vector<std::vector<BYTE>>& addressCaps) {
    std::string out;
    const Answer answer(devCaps);
    // Below the oldest fixed part nothing is described, not even the line name.
    if (answer.Size() < kDevCapsOldest) return "Line (too short)\n";
    const auto caps = answer.Fixed<LINEDEVCAPS>();
    out += "Line " + Shown(answer.Text(caps.dwLineNameOffset, caps.dwLineNameSize)) + "\n";
    constexpr std::string_view in = "  ";
    Field(out, in, "Provider",
          Shown(answer.Text(caps.dwProviderInfoOffset, caps.dwProviderInfoSize)));
    Field(out, in, "Switch", Shown(answer.Text(caps.dwSwitchInfoOffset, caps.dwSwitchInfoSize)));
    Field(out, in, "Permanent line id", Hex(caps.dwPermanentLineID));
    Field(out, in, "Addresses", std::to_string(caps.dwNumAddresses));
    Field(out, in, "Bearer modes", Hex(caps.dwBearerModes));
    Field(out, in, "Media modes", Hex(caps.dwMediaModes));
    Field(out, in, "Max active calls", std::to_string(caps.dwMaxNumActiveCalls));
    Field(out, in, "Line states", Hex(caps.dwLineStates));
    Field(out, in, "Device capability flags", Hex(caps.dwDevCapFlags));
    // Printed only when the used bytes reach the start of dwSettableDevStatus, so an older,
    // shorter answer omits the field instead of showing a zero-filled 0x0.
    if (answer.Size() >= offsetof(LINEDEVCAPS, dwSettableDevStatus)) {
        Field(out, in, "Line features", Hex(caps.dwLineFeatures));
    }
    // The size check requires the used bytes to cover dwDeviceClassesOffset, so the offset read is
    // the provider's and not zero fill.
    if (caps.dwDeviceClassesSize != 0 &&
        answer.Size() >= offsetof(LINEDEVCAPS, dwDeviceClassesOffset) + sizeof(DWORD)) {
        Field(out, in, "Device classes",
              ShownList(answer.Text(caps.dwDeviceClassesOffset, caps.dwDeviceClassesSize)));
    }
    // Addresses are numbered by their position in addressCaps, not by dwNumAddresses; the two
    // counts are not compared.
    for (std::size_t i = 0; i < addressCaps.size(); ++i) FormatAddress(out, i, addressCaps[i]);
    return out;
}

}  // namespace tapi
