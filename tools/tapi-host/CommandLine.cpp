/*
 * Turns one command line into words and reads numeric arguments. SplitWords walks the characters
 * with two flags, one for being inside a word and one for being inside double quotes. ParseNumber
 * wraps std::from_chars and adds a 32-bit bound and a whole-text check.
 */
#include "tools/tapi-host/CommandLine.h"

#include <charconv>

namespace hostcli {

std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string* error) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    // Inside quotes every character is kept, blanks and '#' included, and a quote may open in the
    // middle of a word, so ab"c d"e is the single word "abc de".
    for (const char c : line) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        // Only a '#' that would start a word begins a comment; a '#' inside a word, as in a#b,
        // stays part of it.
        if (c == '#' && !in_word) break;
        in_word = true;
        // in_word is set before the quote is seen, so a bare "" still yields an empty word when
        // the blank or the end of the line closes it.
        if (c == '"') {
            quoted = true;
        } else {
            word += c;
        }
    }
    if (quoted) {
        if (error != nullptr) *error = "unterminated quote";
        return std::nullopt;
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::optional<unsigned long> ParseNumber(std::string_view text) {
    int base = 10;
    // The prefix is stripped only when something follows it, so "0x" alone stays base 10;
    // from_chars then stops after the 0 and the end check below rejects it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A trailing character ("12a"), a sign (from_chars on an unsigned type takes none) or a value
    // above 0xFFFFFFFF all yield nullopt.
    if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFul) {
        return std::nullopt;
    }
    return value;
}

}  // namespace hostcli
