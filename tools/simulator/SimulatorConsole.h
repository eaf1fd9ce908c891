// The commands a person gives the running simulator on its standard input: ring a user from a
// number, answer, hold and hang up a channel, list the channels, and drop or close the session,
// once or every few seconds.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/simulator/PeriodicDrop.h"

namespace vxsim {

class ChannelModel;
class WebSocketSessions;
struct ModelOutcome;

// Lifetime: refers to the model and the sessions, which must outlive it; its periodic drop stops
// when it goes. Thread-compatible: one thread (the one reading standard input) executes the
// commands; the model and the sessions it drives are thread-safe, and so is `print`, which the
// periodic drop calls from its own thread.
class SimulatorConsole {
public:
    using Print = std::function<void(const std::string& line)>;

    SimulatorConsole(ChannelModel& model, WebSocketSessions& sessions, Print print);

    // Carries out one command line; false once the line was `quit`. Every outcome is printed:
    // the events sent, or "error: ..." for a command that cannot be carried out.
    bool Execute(std::string_view line);

private:
    void SendEvents(const ModelOutcome& outcome);
    void DropSession(const std::string& what);

    ChannelModel& model_;
    WebSocketSessions& sessions_;
    Print print_;
    PeriodicDrop periodicDrop_;  // last: stops before the members its action uses
};

}  // namespace vxsim
