// The terminal-mode words an address or a call keeps, one per terminal of its line.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

// Sets (`on`) or clears the bits of `modes` in the word of `terminal`; false when there is no
// word for that terminal.
inline bool ChangeTerminalModes(std::vector<DWORD>& words, std::size_t terminal, DWORD modes,
                                bool on) {
    if (terminal >= words.size()) return false;
    if (on) {
        words[terminal] |= modes;
    } else {
        words[terminal] &= ~modes;
    }
    return true;
}

// A terminal came (its word, `modes`, appended) or went (the word at `index` removed).
inline void ChangeTerminalCount(std::vector<DWORD>& words, bool added, std::size_t index,
                                DWORD modes) {
    if (added) {
        words.push_back(modes);
    } else if (index < words.size()) {
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(index));
    }
}
