// The terminal-mode words an address and a call keep, one per terminal of their line.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

// Sets (`enable`) or clears the bits of `modes` in a terminal's word; nothing for an id past
// the end.
inline void ChangeTerminalModes(std::vector<DWORD>& words, std::size_t terminal, DWORD modes,
                                bool enable) {
    if (terminal >= words.size()) return;
    DWORD& word = words[terminal];
    word = enable ? (word | modes) : (word & ~modes);
}

// A terminal came (its modes are appended) or went (its word is erased; nothing for an id past
// the end).
inline void ChangeTerminalCount(std::vector<DWORD>& words, bool added, std::size_t terminal,
                                DWORD modes) {
    if (added) {
        words.push_back(modes);
    } else if (terminal < words.size()) {
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(terminal));
    }
}
