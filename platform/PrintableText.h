// Text made safe to print on a terminal, for the tools that print what others wrote (event-log
// entries, registry values that may come from the telephone server).
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True for the characters that move the cursor, end a line, start a terminal command or reorder
// the text: C0 and C1 controls, DEL, the line and paragraph separators and the bidirectional
// embeddings, overrides and isolates.
bool MustEscapeForPrinting(char16_t c);

// The text as UTF-8 with every character MustEscapeForPrinting names, and the backslash that
// introduces the escapes, escaped: \n, \r, \t, \\, \xHH (up to U+00FF), \u{HHHH} (above). No
// text can then print a line of its own or send the terminal a command.
std::string PrintableText(std::u16string_view text);

}  // namespace platform
