/*
 * Reads the input one line at a time, parses each line with ParseCommand and runs the matched
 * row's handler against the session. Counts of commands and failures build up in a RunSummary,
 * which is returned at the end of the input or on quit.
 */
#include "tools/tapi-host/CommandRunner.h"

#include <string>

#include "tools/tapi-host/HostCommands.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/Output.h"

namespace hostcli {

RunSummary RunCommands(std::istream& input, HostSession& session, Output& output,
                       InputMode mode) {
    RunSummary summary;
    std::string line;
    for (;;) {
        // The prompt is written before each read, so an interactive user sees it before typing.
        if (mode == InputMode::kInteractive) output.Prompt("tapi-host> ");
        if (!std::getline(input, line)) break;
        const ParsedCommand parsed = ParseCommand(line);
        if (parsed.kind == ParsedCommand::Kind::kEmpty) continue;
        // Blank and comment-only lines were skipped just above, so they are neither echoed nor
        // counted.
        if (mode == InputMode::kScript) output.Line("> " + line);
        if (parsed.kind == ParsedCommand::Kind::kError) {
            output.Line("error: " + parsed.error);
            // A line that does not parse counts as failed but not as a command, so failed can
            // exceed commands.
            ++summary.failed;
            continue;
        }
        ++summary.commands;
        if (!parsed.row->run(session, parsed.args)) ++summary.failed;
        // Quit is checked after each command, so any input after a quit is left unread.
        if (session.QuitRequested()) {
            summary.quit = true;
            break;
        }
    }
    return summary;
}

}  // namespace hostcli
