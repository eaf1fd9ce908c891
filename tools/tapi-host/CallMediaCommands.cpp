// The host's commands for a call's digits and tones, park and unpark.
#include "tools/tapi-host/CallMediaCommands.h"

#include <cstring>
#include <optional>
#include <vector>

#include "tapi/Tapi.h"
#include "tools/tapi-host/CommandLine.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

// Digit modes joined by '|' ("PULSE|DTMF").
std::optional<DWORD> DigitModes(std::string_view text) {
    DWORD modes = 0;
    for (std::size_t start = 0;;) {
        const std::size_t bar = text.find('|', start);
        const std::optional<DWORD> mode = DigitModeFromName(text.substr(start, bar - start));
        if (!mode) return std::nullopt;
        modes |= *mode;
        if (bar == std::string_view::npos) return modes;
        start = bar + 1;
    }
}

std::optional<DWORD> Number(std::string_view text) {
    const std::optional<unsigned long> number = ParseNumber(text);
    if (!number) return std::nullopt;
    return static_cast<DWORD>(*number);
}

// Numbers separated by ':', at least `least` and at most `most` of them.
std::optional<std::vector<DWORD>> Fields(std::string_view text, std::size_t least,
                                         std::size_t most) {
    std::vector<DWORD> numbers;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        const std::optional<DWORD> number = Number(text.substr(start, colon - start));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (numbers.size() < least || numbers.size() > most) return std::nullopt;
    return numbers;
}

// Each word an entry of `Entry` (DWORD fields only), written as its numbers separated by ':',
// at least `least` of them and the rest 0; empty when a word is not one.
template <typename Entry>
std::optional<std::vector<Entry>> EntriesOf(CommandArgs words, std::size_t least) {
    constexpr std::size_t kFields = sizeof(Entry) / sizeof(DWORD);
    std::vector<Entry> entries;
    for (const std::string& word : words) {
        std::optional<std::vector<DWORD>> fields = Fields(word, least, kFields);
        if (!fields) return std::nullopt;
        fields->resize(kFields, 0);
        Entry entry{};
        std::memcpy(&entry, fields->data(), sizeof entry);
        entries.push_back(entry);
    }
    return entries;
}

// gatherdigits CALL cancel | CALL MODES COUNT [TERMDIGITS|- [FIRST_MS INTER_MS]]
bool RunGatherDigits(HostSession& session, CommandArgs args) {
    if (args.size() == 2 && args[1] == "cancel")
        return session.GatherDigits(args[0], 0, 0, {}, 0, 0);
    const std::optional<DWORD> modes = args.size() > 1 ? DigitModes(args[1]) : std::nullopt;
    const std::optional<DWORD> count = args.size() > 2 ? Number(args[2]) : std::nullopt;
    const std::string termination = args.size() > 3 && args[3] != "-" ? args[3] : "";
    std::optional<DWORD> first = 0;
    std::optional<DWORD> inter = 0;
    if (args.size() == 6) {
        first = Number(args[4]);
        inter = Number(args[5]);
    }
    if (!modes || !count || *count == 0 || !first || !inter || args.size() == 5) {
        return Complain(session,
                        "usage: gatherdigits CALL cancel | CALL MODES COUNT "
                        "[TERMDIGITS|- [FIRST_MS INTER_MS]]");
    }
    return session.GatherDigits(args[0], *modes, *count, termination, *first, *inter);
}

bool RunGathered(HostSession& session, CommandArgs args) { return session.Gathered(args[0]); }

// generatedigits CALL MODE DIGITS [DURATION_MS]
bool RunGenerateDigits(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> mode = DigitModeFromName(args[1]);
    if (!mode) return Complain(session, "not a digit mode: " + args[1]);
    const std::optional<DWORD> duration = args.size() > 3 ? Number(args[3]) : DWORD{0};
    if (!duration) return Complain(session, "not a duration in ms: " + args[3]);
    return session.GenerateDigits(args[0], *mode, args[2], *duration);
}

// generatetone CALL MODE DURATION_MS [FREQUENCY[:ON:OFF:VOLUME]...]
bool RunGenerateTone(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> mode = ToneModeFromName(args[1]);
    if (!mode) return Complain(session, "not a tone mode: " + args[1]);
    const std::optional<DWORD> duration = Number(args[2]);
    if (!duration) return Complain(session, "not a duration in ms: " + args[2]);
    const std::optional<std::vector<LINEGENERATETONE>> tones =
        EntriesOf<LINEGENERATETONE>(args.subspan(3), 1);
    if (!tones) return Complain(session, "not tones (FREQUENCY[:ON:OFF:VOLUME]...)");
    return session.GenerateTone(args[0], *mode, *duration, *tones);
}

// monitordigits CALL MODES|none
bool RunMonitorDigits(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> modes = args[1] == "none" ? DWORD{0} : DigitModes(args[1]);
    if (!modes) return Complain(session, "not digit modes: " + args[1]);
    return session.MonitorDigits(args[0], *modes);
}

// monitortones CALL LIST_ID [APP:MS:F1[:F2[:F3]]...]
bool RunMonitorTones(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> list = Number(args[1]);
    if (!list) return Complain(session, "not a tone list id: " + args[1]);
    const std::optional<std::vector<LINEMONITORTONE>> tones =
        EntriesOf<LINEMONITORTONE>(args.subspan(2), 3);
    if (!tones) return Complain(session, "not tones (APP:MS:F1[:F2[:F3]]...)");
    return session.MonitorTones(args[0], *list, *tones);
}

// park CALL NUMBER | CALL nondirected [VARSTRING_SIZE]
bool RunPark(HostSession& session, CommandArgs args) {
    constexpr DWORD kDefaultAnswerSize = 256;
    if (args[1] != "nondirected") {
        if (args.size() > 2) return Complain(session, "usage: park CALL NUMBER");
        return session.Park(args[0], args[1], 0);
    }
    const std::optional<DWORD> size = args.size() > 2 ? Number(args[2]) : kDefaultAnswerSize;
    if (!size) return Complain(session, "not a size in bytes: " + args[2]);
    return session.Park(args[0], {}, *size);
}

bool RunParked(HostSession& session, CommandArgs args) { return session.Parked(args[0]); }

// unpark LINE [addressN] NUMBER
bool RunUnpark(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    std::optional<DWORD> address = 0;
    if (args.size() == 3) {
        address = args[1].starts_with("address") ? Number(args[1].substr(7)) : std::nullopt;
    }
    if (!device || !address) return Complain(session, "usage: unpark LINE [addressN] NUMBER");
    return session.Unpark(*device, *address, args.back());
}

constexpr CommandRow kCallMediaCommands[] = {
    {"gatherdigits", "CALL cancel | CALL MODES COUNT [TERMDIGITS|- [FIRST_MS INTER_MS]]", 2, 6,
     "gathers up to COUNT digits (PULSE, DTMF, PULSE|DTMF) until a TERMDIGIT or a time-out",
     RunGatherDigits},
    {"gathered", "CALL", 1, 1, "prints the digits the call's latest gathering holds", RunGathered},
    {"generatedigits", "CALL MODE DIGITS [DURATION_MS]", 3, 4,
     "generates DIGITS (PULSE or DTMF) on the call", RunGenerateDigits},
    {"generatetone", "CALL MODE DURATION_MS [FREQUENCY[:ON:OFF:VOLUME]...]", 3, kManyArguments,
     "generates a tone (CUSTOM with its frequencies, BEEP, BUSY, RINGBACK, BILLING)",
     RunGenerateTone},
    {"monitordigits", "CALL MODES|none", 2, 2,
     "reports the digits of MODES on the call (LINE_MONITORDIGITS); none stops", RunMonitorDigits},
    {"monitortones", "CALL LIST_ID [APP:MS:F1[:F2[:F3]]...]", 2, kManyArguments,
     "reports the tones of list LIST_ID on the call (LINE_MONITORTONE); no tones stop it",
     RunMonitorTones},
    {"park", "CALL NUMBER | CALL nondirected [SIZE]", 2, 3,
     "parks the call at NUMBER, or where the provider chooses (a VARSTRING of SIZE bytes)",
     RunPark},
    {"parked", "CALL", 1, 1, "prints the address the call's non-directed park returned", RunParked},
    {"unpark", "LINE [addressN] NUMBER", 2, 3, "takes the call parked at NUMBER (names it)",
     RunUnpark},
};

}  // namespace

std::span<const CommandRow> CallMediaCommands() { return kCallMediaCommands; }

}  // namespace hostcli
