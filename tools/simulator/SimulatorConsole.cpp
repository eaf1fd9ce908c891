/*
 * Splits one command line into words and dispatches on the first word, to the channel model or to
 * the WebSocket sessions, printing every result through the print callback. Model commands return
 * a ModelOutcome. SendEvents wraps each event of the outcome in a server message envelope and
 * sends it to the session. The periodic drop calls DropSession from its own thread.
 */
#include "tools/simulator/SimulatorConsole.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/simsession/CallControl.h"
#include "tools/simsession/ChannelModel.h"
#include "tools/simsession/WebSocketSessions.h"

namespace vxsim {
namespace {

constexpr const char* kHelp[] = {
    "ring USER NUMBER [NAME...]  a call from NUMBER rings at USER",
    "answer CHANNEL|USER         the call of the channel is answered",
    "hold CHANNEL|USER           puts the channel on hold, or takes it off hold",
    "hangup CHANNEL|USER         hangs up the call of the channel",
    "channels                    lists the live channels",
    "drop                        ends the session's connection abruptly",
    "drop-every SECONDS          drops the session every SECONDS seconds (0 stops)",
    "close                       ends the session with a close frame",
    "quit                        ends the simulator",
};

// Stream extraction splits on any whitespace, so runs of spaces or tabs collapse and an all-blank
// line yields no words.
std::vector<std::string> Words(std::string_view line) {
    std::istringstream stream{std::string(line)};
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

}  // namespace

// periodicDrop_ is constructed last, so its thread exists only once print_ and sessions_ do.
SimulatorConsole::SimulatorConsole(ChannelModel& model, WebSocketSessions& sessions, Print print)
    : model_(model),
      sessions_(sessions),
      print_(std::move(print)),
      periodicDrop_([this] { DropSession("session dropped (periodic)"); }) {}

void SimulatorConsole::DropSession(const std::string& what) {
    print_(sessions_.Disconnect() ? what : "error: no session");
}

// A failed outcome prints its failure and sends nothing; otherwise each event goes out in its own
// envelope, and the printed line tells whether a session took it.
void SimulatorConsole::SendEvents(const ModelOutcome& outcome) {
    if (outcome.Failed()) {
        print_("error: " + outcome.failure);
        return;
    }
    for (const auto& event : outcome.events) {
        kx::proto::message::ServerMessage envelope;
        *envelope.mutable_channelevent() = event;
        const bool sent = sessions_.Send(envelope);
        print_((sent ? "sent " : "not sent (no session) ") + DescribeEvent(event));
    }
}

bool SimulatorConsole::Execute(std::string_view line) {
    // Everything from the first '#' on is dropped; npos keeps the whole line, and a line holding
    // only a comment becomes empty and is skipped.
    const std::size_t comment = line.find('#');
    const std::vector<std::string> words = Words(line.substr(0, comment));
    if (words.empty()) return true;
    const std::string& command = words[0];
    // Arguments are the words after the command, and surplus ones are ignored by every command but
    // ring. Example: a bare "answer" has 0 arguments, so needs(1) prints "error: answer needs 1
    // argument(s)".
    const auto needs = [&](std::size_t count) {
        if (words.size() - 1 >= count) return true;
        print_("error: " + command + " needs " + std::to_string(count) + " argument(s)");
        return false;
    };
    if (command == "quit") return false;
    if (command == "help") {
        for (const char* text : kHelp) print_(text);
    } else if (command == "ring") {
        if (!needs(2)) return true;
        std::string name;
        // Words from the fourth on are rejoined with single spaces as the caller name: "ring alice
        // 555 Jane   Doe" gives "Jane Doe", and with no such words the name is empty.
        for (std::size_t i = 3; i < words.size(); ++i) name += (name.empty() ? "" : " ") + words[i];
        SendEvents(model_.Ring(words[1], words[2], name));
    } else if (command == "answer") {
        if (needs(1)) SendEvents(model_.Answer(words[1]));
    } else if (command == "hold") {
        if (needs(1)) SendEvents(model_.HoldChannel(words[1]));
    } else if (command == "hangup") {
        if (needs(1)) SendEvents(model_.HangupChannel(words[1]));
    } else if (command == "channels") {
        const std::vector<ChannelSummary> channels = model_.Channels();
        if (channels.empty()) print_("no channels");
        for (const ChannelSummary& channel : channels) {
            print_("channel " + channel.channel + " " + channel.userName + " " + channel.state +
                   (channel.outbound ? " outbound " : " inbound ") + channel.otherParty +
                   " (phone call " + std::to_string(channel.phonecallId) + ")");
        }
    } else if (command == "drop") {
        DropSession("session dropped");
    } else if (command == "drop-every") {
        if (!needs(1)) return true;
        // strtoul reads only leading digits, so a non-numeric argument gives 0 and stops the
        // periodic drop, while "30x" gives 30.
        const unsigned long seconds = std::strtoul(words[1].c_str(), nullptr, 10);
        periodicDrop_.Start(std::chrono::seconds(seconds));
        print_(seconds == 0 ? "periodic drop stopped"
                            : "dropping the session every " + words[1] + " s");
    } else if (command == "close") {
        print_(sessions_.SendClose() ? "close frame sent" : "error: no session");
    } else {
        print_("error: unknown command " + command + " (help lists them)");
    }
    return true;
}

}  // namespace vxsim
