/*
 * Parses TAPI dialable address text into DIALADDRESS entries and offers digit helpers that the
 * canonical number code uses. ParseDialableAddresses splits the text into lines. ParseOne takes
 * each line apart into number, sub-address and name, and checks the number's modifiers against the
 * line's and address's capabilities when those are given. DialableDigits, CountryCodeOf and
 * LeadingDigitCount work on plain digit strings; CountryCodeOf looks codes up in tables chosen by
 * the first digit.
 */
#include "framework/DialableAddress.h"

#include <array>
#include <span>

#include "framework/Trace.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiResults.h"

namespace {

bool Contains(std::u16string_view set, char16_t unit) {
    return set.find(unit) != std::u16string_view::npos;
}

char16_t ToUpper(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The addresses of a multi-line text: split on line feeds, a carriage return before a line feed
// dropped, no empty address after a final separator.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
    // Example: "a\r\nb\n" gives "a" and "b"; an empty text gives one empty address.
    std::vector<std::u16string_view> lines;
    while (true) {
        const std::size_t feed = text.find(u'\n');
        if (feed == std::u16string_view::npos) break;
        std::u16string_view line = text.substr(0, feed);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(feed + 1);
    }
    // The remainder is kept when it is not empty, or when there was no line feed at all, so the
    // result is never empty.
    if (!text.empty() || lines.empty()) lines.push_back(text);
    return lines;
}

LONG ParseOne(std::u16string_view text, const DialCapabilities& caps, std::u16string_view allowed,
              DIALADDRESS& address) {
    // The sub-address runs from just after the first '|' to the first character of
    // kSubAddressEndChars, or to the end.
    if (const std::size_t bar = text.find(u'|'); bar != std::u16string_view::npos) {
        const std::u16string_view rest = text.substr(bar + 1);
        address.subAddress = rest.substr(0, rest.find_first_of(kSubAddressEndChars));
    }
    if (const std::size_t caret = text.find(u'^'); caret != std::u16string_view::npos) {
        // The name is everything after the first '^', up to the end of the text.
        address.name = text.substr(caret + 1);
    }
    std::u16string number(text.substr(0, text.find_first_of(kNumberEndChars)));
    // Upper-cased before filtering, so a lower-case 'w' counts as the 'W' modifier below and
    // passes only if `allowed` holds it in upper case.
    for (char16_t& unit : number) unit = ToUpper(unit);
    while (!number.empty() && (number.back() == u' ' || number.back() == u'\t')) number.pop_back();
    // A trailing ';', found after trailing blanks are trimmed, marks a partial dial and is not
    // kept in the number.
    if (!number.empty() && number.back() == u';') {
        number.pop_back();
        address.partialDial = true;
    }
    for (char16_t unit : number) {
        // Characters outside `allowed` are dropped without an error.
        if (Contains(allowed, unit)) address.number.push_back(unit);
    }

    if (address.partialDial && caps.addressCapFlags &&
        (*caps.addressCapFlags & LINEADDRCAPFLAGS_PARTIALDIAL) == 0) {
        return LINEERR_INVALPOINTER;
    }
    // A capability left empty skips its checks, so a caller without line flags accepts any
    // modifier.
    if (caps.lineDevCapFlags) {
        struct ModifierRule {
            char16_t modifier;
            DWORD flag;
            LONG error;
        };
        static constexpr std::array kRules = {
            ModifierRule{u'$', LINEDEVCAPFLAGS_DIALBILLING, LINEERR_DIALBILLING},
            ModifierRule{u'@', LINEDEVCAPFLAGS_DIALQUIET, LINEERR_DIALQUIET},
            ModifierRule{u'W', LINEDEVCAPFLAGS_DIALDIALTONE, LINEERR_DIALDIALTONE},
        };
        // The first modifier present whose device flag is missing decides the error; '$' is
        // checked before '@', and '@' before 'W'.
        for (const ModifierRule& rule : kRules) {
            if (Contains(address.number, rule.modifier) &&
                (*caps.lineDevCapFlags & rule.flag) == 0) {
                return rule.error;
            }
        }
    }
    return 0;
}

}  // namespace

LONG ParseDialableAddresses(std::optional<std::u16string_view> text, const DialCapabilities& caps,
                            std::u16string_view allowed, DialAddressList& addresses) {
    // Cleared first, so every error leaves the list empty.
    addresses.clear();
    if (!text) return LINEERR_INVALPOINTER;
    // A '?' anywhere, even in the name or a later line, fails the whole text.
    if (Contains(*text, u'?')) return LINEERR_DIALPROMPT;

    std::vector<std::u16string_view> lines = SplitLines(*text);
    // A device that cannot take several addresses keeps only the first line; the rest are dropped
    // with a trace, not an error.
    if (lines.size() > 1 && caps.lineDevCapFlags &&
        (*caps.lineDevCapFlags & LINEDEVCAPFLAGS_MULTIPLEADDR) == 0) {
        TraceGeneral(u"Multiple addresses listed in dialable address, ignoring all but first.\n");
        lines.resize(1);
    }
    for (std::u16string_view line : lines) {
        DIALADDRESS address;
        if (LONG result = ParseOne(line, caps, allowed, address); result != 0) {
            // One bad line discards the addresses already parsed.
            addresses.clear();
            return result;
        }
        addresses.push_back(std::move(address));
    }
    return 0;
}

std::u16string DialableDigits(std::u16string_view text, std::u16string_view extra) {
    std::u16string digits;
    for (char16_t unit : text) {
        // Keeps ASCII digits and any unit of `extra`, in their original order.
        if ((unit >= u'0' && unit <= u'9') || Contains(extra, unit)) digits.push_back(unit);
    }
    return digits;
}

namespace {

// Country codes by their first digit, longest first where one begins another.
constexpr int kCodes1[] = {1};
constexpr int kCodes2[] = {299, 298, 297, 291, 290, 269, 268, 267, 266, 265, 264, 263,
                           262, 261, 260, 258, 257, 256, 255, 254, 253, 252, 251, 250,
                           249, 248, 247, 246, 245, 244, 243, 242, 241, 240, 239, 238,
                           237, 236, 235, 234, 233, 232, 231, 230, 229, 228, 227, 226,
                           225, 224, 223, 222, 221, 220, 218, 216, 213, 212, 27,  20};
constexpr int kCodes3[] = {389, 387, 386, 385, 381, 380, 378, 377, 376, 375, 374,
                           373, 372, 371, 370, 359, 358, 357, 356, 355, 354, 353,
                           352, 351, 350, 39,  39,  36,  34,  33,  32,  31,  30};
constexpr int kCodes4[] = {421, 420, 49, 48, 47, 46, 45, 44, 43, 41, 40};
constexpr int kCodes5[] = {599, 598, 597, 596, 595, 594, 593, 592, 591, 590, 509, 508, 507, 506,
                           505, 504, 503, 502, 501, 500, 58,  57,  56,  55,  54,  53,  52,  51};
constexpr int kCodes6[] = {692, 691, 690, 689, 688, 687, 686, 685, 684, 683,
                           682, 681, 680, 679, 678, 677, 676, 675, 674, 673,
                           672, 670, 66,  65,  64,  63,  62,  61,  60};
constexpr int kCodes7[] = {7};
constexpr int kCodes8[] = {886, 880, 874, 873, 872, 871, 870, 856, 855,
                           853, 852, 850, 800, 86,  84,  82,  81};
constexpr int kCodes9[] = {995, 994, 993, 977, 976, 975, 974, 973, 972, 971, 968, 967, 966,
                           965, 964, 963, 962, 961, 960, 98,  95,  94,  93,  92,  91,  90};

// A leading non-digit, or '0', gives an empty table.
std::span<const int> CodesStartingWith(char16_t digit) {
    switch (digit) {
        case u'1':
            return kCodes1;
        case u'2':
            return kCodes2;
        case u'3':
            return kCodes3;
        case u'4':
            return kCodes4;
        case u'5':
            return kCodes5;
        case u'6':
            return kCodes6;
        case u'7':
            return kCodes7;
        case u'8':
            return kCodes8;
        case u'9':
            return kCodes9;
        default:
            return {};
    }
}

std::u16string Decimal(int value) {
    std::u16string text;
    // A do-while loop, so that 0 gives "0".
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

std::u16string CountryCodeOf(std::u16string_view digits) {
    if (digits.empty()) return std::u16string();
    // Tries the codes of the first digit's table in order; "441" gives "44" after 421, 420 and the
    // codes before 44 fail.
    for (int code : CodesStartingWith(digits.front())) {
        const std::u16string text = Decimal(code);
        if (digits.starts_with(text)) return text;
    }
    // When nothing matches, the digits themselves are returned, for example all of "012".
    return std::u16string(digits);
}

std::size_t LeadingDigitCount(std::u16string_view text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= u'0' && text[count] <= u'9') ++count;
    return count;
}
