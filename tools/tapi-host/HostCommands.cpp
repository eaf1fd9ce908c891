/*
 * Builds the host's command table and parses a line into a command. The general rows in kCommands
 * are merged once with the call-media and line-side rows in CommandTable, which help lists and
 * ParseCommand searches by name, ignoring ASCII case. ParseCommand checks each row's argument
 * count, so every Run handler can index args within its bounds. Handlers parse their own words,
 * report bad ones through Complain and call the HostSession. Each returns whether the command
 * succeeded, which RunCommands counts.
 */
#include "tools/tapi-host/HostCommands.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/Module.h"
#include "tapi/Tapi.h"
#include "tapi/Tapi32.h"
#include "tapi/host/TapiNames.h"
#include "tools/tapi-host/CallMediaCommands.h"
#include "tools/tapi-host/CommandLine.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/LineSideCommands.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

using std::chrono::milliseconds;

// The longest time a wait or sleep may take: a day.
constexpr unsigned long kLongestWaitMs = 24ul * 60 * 60 * 1000;

// Accepts 0 up to kLongestWaitMs, which is 86,400,000 ms; "90000000" is refused even though it
// fits in 32 bits.
std::optional<milliseconds> Duration(std::string_view text) {
    const std::optional<unsigned long> number = ParseNumber(text);
    if (!number || *number > kLongestWaitMs) return std::nullopt;
    return milliseconds(*number);
}

// The action runs only when the word is a line; otherwise the error is printed and false returned.
bool WithLine(HostSession& session, std::string_view text,
              const std::function<bool(DWORD)>& action) {
    const std::optional<DWORD> device = LineArgument(text);
    if (!device) return Complain(session, "not a line: " + std::string(text));
    return action(*device);
}

bool RunHelp(HostSession& session, CommandArgs) {
    for (const CommandRow& row : CommandTable()) {
        std::string usage = Usage(row);
        // Pads each usage to 34 columns so the help texts line up; a longer usage is not cut, it
        // just pushes its text right.
        usage.resize(std::max<std::size_t>(usage.size(), 34), ' ');
        session.Say("  " + usage + " " + std::string(row.help));
    }
    return true;
}

bool RunOpen(HostSession& session, CommandArgs args) {
    return WithLine(session, args[0], [&](DWORD device) { return session.Open(device); });
}

bool RunClose(HostSession& session, CommandArgs args) {
    return WithLine(session, args[0], [&](DWORD device) { return session.Close(device); });
}

bool RunCaps(HostSession& session, CommandArgs args) {
    return WithLine(session, args[0], [&](DWORD device) { return session.Caps(device); });
}

bool RunStatus(HostSession& session, CommandArgs args) {
    // Without LINE, nullopt asks the session for every open line.
    if (args.empty()) return session.Status(std::nullopt);
    return WithLine(session, args[0], [&](DWORD device) { return session.Status(device); });
}

bool RunInService(HostSession& session, CommandArgs args) {
    // The time-out is checked before the line, so a bad time-out is reported even when the line is
    // also bad.
    const std::optional<milliseconds> timeout = Duration(args[1]);
    if (!timeout) return Complain(session, "not a time-out in ms: " + args[1]);
    return WithLine(session, args[0],
                    [&](DWORD device) { return session.WaitInService(device, *timeout); });
}

bool RunMakeCall(HostSession& session, CommandArgs args) {
    return WithLine(session, args[0],
                    [&](DWORD device) { return session.MakeCall(device, args[1]); });
}

bool RunPickup(HostSession& session, CommandArgs args) {
    return WithLine(session, args[0],
                    [&](DWORD device) { return session.Pickup(device, args[1]); });
}

bool RunAnswer(HostSession& session, CommandArgs args) {
    return session.OnCall(HostSession::CallOperation::kAnswer, args[0]);
}

bool RunHold(HostSession& session, CommandArgs args) {
    return session.OnCall(HostSession::CallOperation::kHold, args[0]);
}

bool RunUnhold(HostSession& session, CommandArgs args) {
    return session.OnCall(HostSession::CallOperation::kUnhold, args[0]);
}

bool RunDrop(HostSession& session, CommandArgs args) {
    return session.OnCall(HostSession::CallOperation::kDrop, args[0]);
}

// monitormedia CALL MODE...: media mode names (INTERACTIVEVOICE, DATAMODEM, ...), or none.
bool RunMonitorMedia(HostSession& session, CommandArgs args) {
    // Each "none" word is skipped, so "monitormedia call1 none" passes 0 modes, while none mixed
    // with other modes keeps those modes.
    DWORD modes = 0;
    for (const std::string& name : args.subspan(1)) {
        if (name == "none") continue;
        const std::optional<DWORD> mode = MediaModeFromName(name);
        if (!mode) return Complain(session, "not a media mode: " + name);
        modes |= *mode;
    }
    return session.MonitorMedia(args[0], modes);
}

bool RunCallInfo(HostSession& session, CommandArgs args) { return session.CallInfo(args[0]); }

bool RunCallStatus(HostSession& session, CommandArgs args) {
    return session.CallStatus(args[0]);
}

bool RunCloseCall(HostSession& session, CommandArgs args) { return session.CloseCall(args[0]); }

bool RunCalls(HostSession& session, CommandArgs) { return session.ListCalls(); }

bool RunForget(HostSession& session, CommandArgs) { return session.ForgetCallbacks(); }

// wait EVENT [FILTER...] TIMEOUT_MS. EVENT is a line message name or COMPLETION; a filter is
// a call name (callN), a line (lineN), a state name (LINE_CALLSTATE, LINE_LINEDEVSTATE) or,
// for COMPLETION, a request id.
bool RunWait(HostSession& session, CommandArgs args) {
    // The time-out is always the last word; the filters are the words between the event and it.
    const std::optional<milliseconds> timeout = Duration(args.back());
    if (!timeout) return Complain(session, "not a time-out in ms: " + args.back());
    WaitCondition wanted;
    if (args[0] == "COMPLETION") {
        wanted.completion = true;
    } else if (const std::optional<DWORD> message = MessageFromName(args[0])) {
        wanted.message = *message;
    } else {
        return Complain(session, "not an event: " + args[0]);
    }
    // With the minimum two arguments this span is empty, so no filter is applied.
    for (const std::string& filter : args.subspan(1, args.size() - 2)) {
        // Call names are kept as text. A later call or line filter replaces an earlier one of its
        // kind.
        if (filter.starts_with("call")) {
            wanted.call = filter;
            continue;
        }
        if (filter.starts_with("line")) {
            wanted.device = LineArgument(filter);
            if (!wanted.device) return Complain(session, "not a line: " + filter);
            continue;
        }
        // Any other word must be a request id for COMPLETION, or a state name for LINE_CALLSTATE
        // or LINE_LINEDEVSTATE. For every other message value stays empty and the word is refused;
        // "wait LINE_CALLSTATE CONNECTED call1 5000" sets a state and a call.
        std::optional<DWORD> value;
        if (wanted.completion) {
            value = ParseNumber(filter);
            wanted.request = value;
        } else if (wanted.message == LINE_CALLSTATE) {
            value = CallStateFromName(filter);
            wanted.state = value;
        } else if (wanted.message == LINE_LINEDEVSTATE) {
            value = LineDevStateFromName(filter);
            wanted.state = value;
        }
        if (!value) return Complain(session, "not a filter of " + args[0] + ": " + filter);
    }
    return session.Wait(wanted, *timeout);
}

bool RunSleep(HostSession& session, CommandArgs args) {
    const std::optional<milliseconds> duration = Duration(args[0]);
    if (!duration) return Complain(session, "not a duration in ms: " + args[0]);
    session.Sleep(*duration);
    return true;
}

bool RunEcho(HostSession& session, CommandArgs args) {
    std::string text;
    // The words are joined by single spaces; blanks kept inside quotes survive, and with no words
    // an empty line is printed.
    for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
    session.Say(text);
    return true;
}

// The provider's configuration through TAPI (lineConfigProvider of the system directory's
// "TAPI32.DLL"), whose user-interface library shows its dialogs through the desktop's host.
bool RunConfigure(HostSession& session, CommandArgs) {
    // When the library or its export is missing, the command fails without calling TAPI.
    const platform::Module tapi = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
    const auto configure = tapi.IsLoaded() ? reinterpret_cast<PFN_lineConfigProvider>(
                                                 tapi.Symbol("lineConfigProvider"))
                                           : nullptr;
    if (configure == nullptr) return Complain(session, "TAPI's lineConfigProvider not found");
    // No owner window is passed, only the session's provider id. A result of 0 is success; any
    // other result is printed by name and makes the command fail.
    const LONG result = configure(nullptr, session.ProviderId());
    session.Say("configure provider " + std::to_string(session.ProviderId()) + ": result " +
                tapi::ResultName(result));
    return result == 0;
}

bool RunQuit(HostSession& session, CommandArgs) {
    // Only records the request. RunCommands checks it right after this handler returns and stops
    // reading.
    session.RequestQuit();
    return true;
}

// This order is the order help lists them in; CommandTable inserts the other command sets just
// before "wait".
constexpr CommandRow kCommands[] = {
    {"help", "", 0, 0, "lists the commands", RunHelp},
    {"open", "LINE", 1, 1, "opens a line (device id, or lineN)", RunOpen},
    {"close", "LINE", 1, 1, "closes an open line", RunClose},
    {"caps", "LINE", 1, 1, "prints the line's capabilities", RunCaps},
    {"status", "[LINE]", 0, 1, "prints an open line's status (every open line without LINE)",
     RunStatus},
    {"inservice", "LINE TIMEOUT_MS", 2, 2,
     "waits until the open line is connected, in service and has its features", RunInService},
    {"makecall", "LINE NUMBER", 2, 2, "makes a call to NUMBER on an open line", RunMakeCall},
    {"answer", "CALL", 1, 1, "answers an offered call", RunAnswer},
    {"hold", "CALL", 1, 1, "puts a call on hold", RunHold},
    {"unhold", "CALL", 1, 1, "takes a call off hold", RunUnhold},
    {"drop", "CALL", 1, 1, "drops a call", RunDrop},
    {"pickup", "LINE NUMBER", 2, 2, "picks up the call ringing at NUMBER", RunPickup},
    {"monitormedia", "CALL MODE...", 2, kManyArguments,
     "reports the media modes on a call (e.g. DATAMODEM G3FAX), none stops", RunMonitorMedia},
    {"callinfo", "CALL", 1, 1, "prints a call's information", RunCallInfo},
    {"callstatus", "CALL", 1, 1, "prints a call's status", RunCallStatus},
    {"closecall", "CALL", 1, 1, "closes a call (lineDeallocateCall); the host forgets it",
     RunCloseCall},
    {"calls", "", 0, 0, "lists the calls not closed", RunCalls},
    {"wait", "EVENT [FILTER...] TIMEOUT_MS", 2, kManyArguments,
     "waits for a callback no earlier wait matched, e.g. "
     "wait LINE_CALLSTATE CONNECTED call1 5000, wait COMPLETION 3 5000",
     RunWait},
    {"forget", "", 0, 0, "forgets the callbacks printed so far; later waits see only new ones",
     RunForget},
    {"sleep", "MS", 1, 1, "pauses", RunSleep},
    {"echo", "TEXT...", 0, kManyArguments, "prints the text", RunEcho},
    {"configure", "", 0, 0, "runs the provider's configuration dialogs through TAPI", RunConfigure},
    {"quit", "", 0, 0, "shuts the provider down and ends", RunQuit},
};

bool SameName(std::string_view a, std::string_view b) {
    // std::equal with both ranges returns false for different lengths. Only A to Z are folded, so
    // "MakeCall" matches "makecall".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

bool Complain(HostSession& session, const std::string& text) {
    // Always false, so a handler can return Complain's result as its failure.
    session.Say("error: " + text);
    return false;
}

std::optional<DWORD> LineArgument(std::string_view text) {
    // "line2" and "2" both give 2; "line" alone fails because the empty rest is no number.
    if (text.starts_with("line")) text.remove_prefix(4);
    const std::optional<unsigned long> number = ParseNumber(text);
    if (!number) return std::nullopt;
    return static_cast<DWORD>(*number);
}

std::span<const CommandRow> CommandTable() {
    // The general commands, with the call media's and the line side's before the waits and the
    // rest.
    static const std::vector<CommandRow> table = [] {
        // If no row is named "wait", split is the end and the other sets are appended after all
        // the general rows.
        const auto split = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [](const CommandRow& row) { return row.name == "wait"; });
        std::vector<CommandRow> rows(std::begin(kCommands), split);
        const std::span<const CommandRow> callMedia = CallMediaCommands();
        rows.insert(rows.end(), callMedia.begin(), callMedia.end());
        const std::span<const CommandRow> lineSide = LineSideCommands();
        rows.insert(rows.end(), lineSide.begin(), lineSide.end());
        rows.insert(rows.end(), split, std::end(kCommands));
        return rows;
    }();
    return table;
}

std::string Usage(const CommandRow& row) {
    std::string usage(row.name);
    if (!row.arguments.empty()) usage += " " + std::string(row.arguments);
    return usage;
}

ParsedCommand ParseCommand(std::string_view line) {
    ParsedCommand parsed;
    std::string error;
    std::optional<std::vector<std::string>> words = SplitWords(line, &error);
    if (!words) {
        parsed.kind = ParsedCommand::Kind::kError;
        parsed.error = error;
        return parsed;
    }
    // A blank or comment-only line returns parsed with its default kind and no row.
    if (words->empty()) return parsed;
    const std::span<const CommandRow> table = CommandTable();
    const auto row = std::find_if(table.begin(), table.end(), [&](const CommandRow& r) {
        return SameName(r.name, words->front());
    });
    if (row == table.end()) {
        parsed.kind = ParsedCommand::Kind::kError;
        parsed.error = "unknown command " + words->front() + " (help lists them)";
        return parsed;
    }
    // The command's name is removed, so the counts and the handler's args cover only its
    // arguments.
    words->erase(words->begin());
    if (words->size() < row->min_args || words->size() > row->max_args) {
        parsed.kind = ParsedCommand::Kind::kError;
        parsed.error = "usage: " + Usage(*row);
        return parsed;
    }
    parsed.kind = ParsedCommand::Kind::kCommand;
    // row points into the static table, so it stays valid after this function returns.
    parsed.row = &*row;
    parsed.args = std::move(*words);
    return parsed;
}

}  // namespace hostcli
