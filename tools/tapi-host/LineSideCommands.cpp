// The host's commands for a line's own requests: forward, terminals, transfer and conference
// set-up, call completions, media control, device-specific requests and dialog data.
#include "tools/tapi-host/LineSideCommands.h"

#include <charconv>
#include <optional>
#include <vector>

#include "tapi/Tapi.h"
#include "tools/tapi-host/CommandLine.h"
#include "tools/tapi-host/HostSession.h"

namespace hostcli {
namespace {

// A number after a prefix ("address1" gives 1).
std::optional<DWORD> Numbered(std::string_view text, std::string_view prefix) {
    // Matching is case-sensitive and needs the exact prefix, so "Address1" gives no value.
    // Whatever follows the prefix goes to ParseNumber, and any failure there also gives no value;
    // "address12" gives 12.
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::optional<unsigned long> number = ParseNumber(text.substr(prefix.size()));
    if (!number) return std::nullopt;
    return static_cast<DWORD>(*number);
}

// Pairs a command-line word with the TAPI constant it stands for. ValueOf searches these tables in
// order.
struct NamedValue {
    std::string_view name;
    DWORD value;
};

// A value by one of its names, or a number.
template <std::size_t N>
std::optional<DWORD> ValueOf(const NamedValue (&names)[N], std::string_view text) {
    // Names are matched exactly and before any number is tried. "BUSY" gives LINEFORWARDMODE_BUSY,
    // while "busy" is neither a name nor a number and is refused.
    for (const NamedValue& entry : names) {
        if (entry.name == text) return entry.value;
    }
    // Falling back to a number lets a value with no name in the table still be sent unchanged: "4"
    // gives 4.
    const std::optional<unsigned long> number = ParseNumber(text);
    if (!number) return std::nullopt;
    return static_cast<DWORD>(*number);
}

constexpr NamedValue kForwardModes[] = {
    {"UNCOND", LINEFORWARDMODE_UNCOND},  {"BUSY", LINEFORWARDMODE_BUSY},
    {"NOANSW", LINEFORWARDMODE_NOANSW},  {"BUSYNA", LINEFORWARDMODE_BUSYNA},
};

constexpr NamedValue kCompletionModes[] = {
    {"CAMPON", LINECALLCOMPLMODE_CAMPON},
    {"CALLBACK", LINECALLCOMPLMODE_CALLBACK},
    {"INTRUDE", LINECALLCOMPLMODE_INTRUDE},
    {"MESSAGE", LINECALLCOMPLMODE_MESSAGE},
};

// "on" or "off".
std::optional<bool> Switch(std::string_view text) {
    // Only these two exact lower-case words count, so "On" or "1" give no value.
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

// Bytes written as hexadecimal digits ("0A1B"), or "-" for none.
std::optional<std::vector<BYTE>> Bytes(std::string_view text) {
    std::vector<BYTE> bytes;
    // An empty vector here is a success, distinct from the nullopt that marks bad input, so "-"
    // sends a zero-length block.
    if (text == "-") return bytes;
    // Each byte takes exactly two digits, so an odd length such as "0A1" cannot be split and is
    // refused.
    if (text.size() % 2 != 0) return std::nullopt;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        unsigned value = 0;
        // Upper- and lower-case digits both parse. Checking that the parse ended exactly two
        // characters on rejects a pair like "0G", where from_chars stops after one digit. "0A1B"
        // gives the bytes 0x0A and 0x1B.
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 2, value, 16);
        if (error != std::errc() || end != text.data() + at + 2) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(value));
    }
    return bytes;
}

// digit:D:MODES:ACTION, media:MODES:DURATION:ACTION, tone:APP:DURATION:F1:F2:F3:ACTION,
// callstate:STATES:ACTION, each field a number ("digit" also a character).
bool AddMediaEntry(std::string_view text, MediaControlEntries& entries) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        // When no colon is left, substr with npos minus start takes the rest of the text. So
        // "callstate:4:1" gives "callstate", "4" and "1", and a trailing colon leaves an empty
        // last field.
        fields.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    std::vector<DWORD> numbers;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // For a digit entry, a one-character first field is taken as its character code instead of
        // being parsed. So "digit:5:..." sends the code of '5', not 5, and "digit:#:..." is
        // accepted. A longer field is parsed as a number.
        if (fields[0] == "digit" && i == 1 && fields[i].size() == 1) {
            numbers.push_back(static_cast<BYTE>(fields[i][0]));
            continue;
        }
        const std::optional<unsigned long> number = ParseNumber(fields[i]);
        if (!number) return false;
        numbers.push_back(static_cast<DWORD>(*number));
    }
    // The kind and the count of numbers must match together. An unknown kind, or a known kind with
    // the wrong number of fields, adds nothing and fails the entry. The numbers fill the entry's
    // members in field order.
    if (fields[0] == "digit" && numbers.size() == 3) {
        entries.digits.push_back({numbers[0], numbers[1], numbers[2]});
    } else if (fields[0] == "media" && numbers.size() == 3) {
        entries.media.push_back({numbers[0], numbers[1], numbers[2]});
    } else if (fields[0] == "tone" && numbers.size() == 6) {
        entries.tones.push_back(
            {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]});
    } else if (fields[0] == "callstate" && numbers.size() == 2) {
        entries.callStates.push_back({numbers[0], numbers[1]});
    } else {
        return false;
    }
    return true;
}

// The optional objects after a line: "addressN" and "callN".
struct Target {
    std::optional<DWORD> address;
    std::string call;
};

// Words may come in any order, and a later word of the same kind replaces an earlier one, so
// "address1 address2" targets address 2. Any word starting with "call" is kept as the call name as
// it stands. No words at all give a target with neither part set.
std::optional<Target> TargetOf(CommandArgs words) {
    Target target;
    for (const std::string& word : words) {
        if (const std::optional<DWORD> address = Numbered(word, "address")) {
            target.address = address;
        } else if (word.starts_with("call")) {
            target.call = word;
        } else {
            // One word that is neither an address nor a call makes the whole list invalid, which
            // callers report as a usage error.
            return std::nullopt;
        }
    }
    return target;
}

bool RunForward(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    if (!device) return Complain(session, "not a line: " + args[0]);
    std::optional<DWORD> address;
    // "all" leaves the address empty, so the session receives no address at all rather than
    // address 0.
    if (args[1] != "all") {
        address = Numbered(args[1], "address");
        if (!address) return Complain(session, "not all or addressN: " + args[1]);
    }
    const std::optional<DWORD> mode = ValueOf(kForwardModes, args[2]);
    if (!mode) return Complain(session, "not a forward mode: " + args[2]);
    // The destination word is passed on exactly as typed.
    return session.Forward(*device, address, *mode, args[3]);
}

bool RunSetTerminal(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    const std::optional<unsigned long> terminal = ParseNumber(args[1]);
    const std::optional<unsigned long> modes = ParseNumber(args[2]);
    const std::optional<bool> enable = Switch(args[3]);
    // The row allows four or five words, so this tail is either empty or a single word.
    const std::optional<Target> target = TargetOf(args.subspan(4));
    // Every argument is parsed before any is checked, so one usage message covers all of them.
    if (!device || !terminal || !modes || !enable || !target) {
        return Complain(session, "usage: setterminal LINE TERMINAL MODES on|off [addressN|callN]");
    }
    return session.SetTerminal(*device, static_cast<DWORD>(*terminal),
                               static_cast<DWORD>(*modes), *enable, target->address,
                               target->call);
}

bool RunAddressStatus(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    const std::optional<DWORD> address = Numbered(args[1], "address");
    if (!device || !address) return Complain(session, "usage: addressstatus LINE addressN");
    return session.AddressStatus(*device, *address);
}

bool RunSetupTransfer(HostSession& session, CommandArgs args) {
    // The call name is passed through as typed, and the session handles it from there.
    return session.SetupTransfer(args[0]);
}

bool RunSetupConference(HostSession& session, CommandArgs args) {
    const std::optional<unsigned long> parties = ParseNumber(args[1]);
    if (!parties) return Complain(session, "not a number of parties: " + args[1]);
    // A word starting with "call" is taken as a call before any attempt to read it as a line.
    if (args[0].starts_with("call")) {
        return session.SetupConference(std::nullopt, args[0], static_cast<DWORD>(*parties));
    }
    const std::optional<DWORD> device = LineArgument(args[0]);
    if (!device) return Complain(session, "not a line or call: " + args[0]);
    // The line form passes an empty call name and the call form passes no device, so the session
    // receives exactly one of the two.
    return session.SetupConference(device, {}, static_cast<DWORD>(*parties));
}

bool RunCompleteCall(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> mode = ValueOf(kCompletionModes, args[1]);
    if (!mode) return Complain(session, "not a completion mode: " + args[1]);
    // The message id is 0 when the optional third word is absent. Only a third word that fails to
    // parse is refused.
    std::optional<unsigned long> message = 0ul;
    if (args.size() > 2) message = ParseNumber(args[2]);
    if (!message) return Complain(session, "not a message id: " + args[2]);
    return session.CompleteCall(args[0], *mode, static_cast<DWORD>(*message));
}

bool RunUncompleteCall(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    const std::optional<unsigned long> id = ParseNumber(args[1]);
    if (!device || !id) return Complain(session, "usage: uncompletecall LINE COMPLETION_ID");
    return session.UncompleteCall(*device, static_cast<DWORD>(*id));
}

bool RunMediaControl(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    if (!device) return Complain(session, "not a line: " + args[0]);
    // Entries, an address and a call may be mixed in any order after the line. As in TargetOf, a
    // later address or call replaces an earlier one.
    Target target;
    MediaControlEntries entries;
    for (const std::string& word : args.subspan(1)) {
        // An entry has fields after its kind ("callstate:..." is no call).
        if (word.find(':') != std::string::npos) {
            // A bad entry stops the command before the session is called, so no partial set of
            // entries is sent.
            if (!AddMediaEntry(word, entries)) {
                return Complain(session, "not a media-control entry: " + word);
            }
        } else if (const std::optional<DWORD> address = Numbered(word, "address")) {
            target.address = address;
        } else if (word.starts_with("call")) {
            target.call = word;
        } else {
            return Complain(session, "not an address, call or media-control entry: " + word);
        }
    }
    // With only the line given, the session gets no address, an empty call name and empty entry
    // lists.
    return session.MediaControl(*device, target.address, target.call, entries);
}

bool RunDevSpecific(HostSession& session, CommandArgs args) {
    const std::optional<DWORD> device = LineArgument(args[0]);
    // The hex block is always the last word, and the words between the line and it form the
    // target. With two words the target list is empty; the row allows two to four.
    const std::optional<std::vector<BYTE>> bytes = Bytes(args.back());
    const std::optional<Target> target = TargetOf(args.subspan(1, args.size() - 2));
    if (!device || !bytes || !target) {
        return Complain(session, "usage: devspecific LINE [addressN] [callN] HEXBYTES|-");
    }
    // Without an address word, the request goes to address 0.
    return session.DevSpecific(*device, target->address.value_or(0), target->call, *bytes);
}

bool RunDialogData(HostSession& session, CommandArgs args) {
    const std::optional<std::vector<BYTE>> bytes = Bytes(args[1]);
    if (!bytes) return Complain(session, "not hexadecimal bytes or -: " + args[1]);
    // The first word is passed as typed, and the session resolves its lineN, phoneN, providerN or
    // dialogN form.
    return session.DialogData(args[0], *bytes);
}

// Each row gives a name, a usage, two argument counts, help text and a handler. The handlers index
// args without checking its size; for example, RunForward reads args[0] to args[3]. So each row's
// counts must guarantee at least as many words as its handler reads.
constexpr CommandRow kLineSideCommands[] = {
    {"forward", "LINE all|addressN MODE NUMBER|none", 4, 4,
     "forwards (UNCOND, BUSY, NOANSW, BUSYNA or a number) to NUMBER; none cancels", RunForward},
    {"addressstatus", "LINE addressN", 2, 2,
     "prints an address's status: calls, features, forwarding, terminal modes", RunAddressStatus},
    {"setterminal", "LINE TERMINAL MODES on|off [addressN|callN]", 4, 5,
     "sets or clears LINETERMMODE_ bits of a terminal for the line, an address or a call",
     RunSetTerminal},
    {"setuptransfer", "CALL", 1, 1, "sets up a transfer of CALL (names the consultation call)",
     RunSetupTransfer},
    {"setupconference", "LINE|CALL PARTIES", 2, 2,
     "sets up a conference from a call or from the line (names the two new calls)",
     RunSetupConference},
    {"completecall", "CALL MODE [MESSAGE]", 2, 3,
     "completes CALL (CAMPON, CALLBACK, INTRUDE, MESSAGE); prints the completion id",
     RunCompleteCall},
    {"uncompletecall", "LINE COMPLETION_ID", 2, 2, "cancels a call completion", RunUncompleteCall},
    {"mediacontrol", "LINE [addressN|callN] ENTRY...", 1, kManyArguments,
     "sets media control: digit:D:MODES:ACTION media:MODES:MS:ACTION "
     "tone:APP:MS:F1:F2:F3:ACTION callstate:STATES:ACTION",
     RunMediaControl},
    {"devspecific", "LINE [addressN] [callN] HEXBYTES|-", 2, 4, "sends a device-specific block",
     RunDevSpecific},
    {"dialogdata", "lineN|phoneN|providerN|dialogN HEXBYTES|-", 2, 2,
     "sends dialog data as the provider's user-interface side would", RunDialogData},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CommandRow> LineSideCommands() { return kLineSideCommands; }

}  // namespace hostcli
