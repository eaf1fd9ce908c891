#pragma once

// Conversions between the wide text of the registry, TAPI and the user interface (UTF-16) and
// the narrow text of the protocol and the credentials.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Decodes UTF-8 up to its first NUL byte. Every ill-formed sequence (a maximal subpart in the
// Unicode sense: stray continuation bytes, truncated or overlong sequences, encoded surrogates,
// values above U+10FFFF) becomes one U+FFFD, so decoding never fails.
std::u16string Utf8ToWide(std::string_view utf8);

// Encodes UTF-16 as UTF-8 for protobuf `string` fields, whose wire format requires valid UTF-8.
// An unpaired surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string WideToUtf8(std::u16string_view wide);

// Narrows the way the C runtime does in the C locale: every unit up to U+00FF becomes the byte
// of the same value, so only Latin-1 text survives. The result always has the input's length.
// Conversion stops at a NUL unit (the rest of the result is NUL bytes). When the text holds a
// unit above U+00FF the conversion fails: every byte of the result is NUL, so callers recognise
// the failure by a leading NUL byte. Use it only where Latin-1 bytes are wanted; protobuf
// fields and the Basic credentials take WideToUtf8.
std::string WideToNarrow(std::u16string_view wide);

// The byte-per-unit forms of text that holds bytes (the api token and the WebSocket URL are
// kept in wide text one byte a unit): WidenBytes widens each byte to one unit; NarrowBytes gives
// them back, and nothing when a unit above U+00FF shows the text held no such bytes.
std::u16string WidenBytes(std::string_view bytes);
std::optional<std::string> NarrowBytes(std::u16string_view wide);

// True when WideToNarrow would succeed for `wide` (no unit above U+00FF before the first NUL).
bool IsNarrowable(std::u16string_view wide);

}  // namespace korvex
