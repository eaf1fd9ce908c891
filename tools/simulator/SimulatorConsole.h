// The commands a person gives the running simulator on its standard input: ring a user from a
// number, answer, hold and hang up a channel, list the channels, and drop or close the session.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vxsim {

class ChannelModel;
class WebSocketSessions;
struct ModelOutcome;

// Lifetime: refers to the model and the sessions, which must outlive it. Thread-compatible:
// one thread (the one reading standard input) executes the commands; the model and the
// sessions it drives are thread-safe.
class SimulatorConsole {
public:
    using Print = std::function<void(const std::string& line)>;

    SimulatorConsole(ChannelModel& model, WebSocketSessions& sessions, Print print);

    // Carries out one command line; false once the line was `quit`. Every outcome is printed:
    // the events sent, or "error: ..." for a command that cannot be carried out.
    bool Execute(std::string_view line);

private:
    void SendEvents(const ModelOutcome& outcome);

    ChannelModel& model_;
    WebSocketSessions& sessions_;
    Print print_;
};

}  // namespace vxsim
