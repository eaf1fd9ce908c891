// Splitting one command line of the host into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostcli {

// The words of `line`: separated by blanks and tabs; a double-quoted part belongs to its word
// without the quotes (so "" is an empty word); a '#' that starts a word begins a comment that
// runs to the end of the line. Empty on an unterminated quote, `error` then saying so.
std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string* error);

// A decimal or 0x-hexadecimal number of at most 32 bits, nothing else around it.
std::optional<unsigned long> ParseNumber(std::string_view text);

}  // namespace hostcli
