/*
 * Table tests for ReplaceAll on UTF-16 text and Split on full stops; each row is traced by its
 * name, so a failing row identifies itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/StringHelpers.h"

namespace korvex {
namespace {

// In the "aa" row the inserted text is not searched again, giving "aaaa". In "aaa", the match at 0
// consumes two units and leaves "a", giving "ba". An empty search returns the text unchanged.
TEST(ReplaceAllTest, ReplacesLeftToRightWithoutRescanningReplacements) {
    struct Case {
        const char* name;
        std::u16string text, search, replacement, expected;
    };
    const Case cases[] = {
        {"WebSocket URL", u"wss://pbx.example/ws?x=wss:", u"wss:", u"https:",
         u"https://pbx.example/ws?x=https:"},
        {"no occurrence", u"https://a", u"wss:", u"https:", u"https://a"},
        {"empty search leaves the text", u"abc", u"", u"x", u"abc"},
        {"empty text", u"", u"a", u"b", u""},
        {"replacement holds the search", u"aa", u"a", u"aa", u"aaaa"},
        {"overlapping occurrences taken left to right", u"aaa", u"aa", u"b", u"ba"},
        {"empty replacement deletes", u"a-b-c", u"-", u"", u"abc"},
        {"whole text", u"wss:", u"wss:", u"https:", u"https:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected);
    }
}

// A full stop ends a piece, as a newline ends a line: a final full stop opens no new piece, so "."
// gives one empty piece and "" gives none.
TEST(SplitTest, ReadsPiecesLikeLinesEndedByFullStops) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        Pieces expected;
    };
    const Case cases[] = {
        {"JWT", "hdr.payload.sig", {"hdr", "payload", "sig"}},
        {"trailing full stop gives no empty piece", "hdr.payload.sig.", {"hdr", "payload", "sig"}},
        {"empty middle part", "hdr..sig", {"hdr", "", "sig"}},
        {"empty text gives no piece", "", {}},
        {"leading full stop", ".a", {"", "a"}},
        {"only a full stop", ".", {""}},
        {"two full stops", "..", {"", ""}},
        {"no full stop", "abc", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Split(c.text), c.expected);
    }
}

}  // namespace
}  // namespace korvex
