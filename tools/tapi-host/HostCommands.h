// The command-line host's commands: one row per command, and the parsing of a command line
// into a row and its arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace hostcli {

class HostSession;

using CommandArgs = std::span<const std::string>;

struct CommandRow {
    std::string_view name;
    std::string_view arguments;  // how the arguments are written, for help and errors
    std::size_t min_args;
    std::size_t max_args;
    std::string_view help;
    // Carries the command out; false when it failed (the reason is printed).
    bool (*run)(HostSession& session, CommandArgs args);
};

// The max_args of a command that takes a list of any length.
inline constexpr std::size_t kManyArguments = 64;

// Prints "error: <text>" and answers false, as a failed command does.
bool Complain(HostSession& session, const std::string& text);
// A line as its device id ("3") or as the host names it ("line3").
std::optional<DWORD> LineArgument(std::string_view text);

// Every command, in the order help lists them.
std::span<const CommandRow> CommandTable();

// One command line, parsed.
struct ParsedCommand {
    enum class Kind { kEmpty, kCommand, kError };
    Kind kind = Kind::kEmpty;
    const CommandRow* row = nullptr;  // kCommand
    std::vector<std::string> args;    // kCommand
    std::string error;                // kError: what is wrong, for one printed line
};

// Splits the line (see SplitWords), looks its first word up in the table (ignoring ASCII case)
// and checks the number of arguments; a blank or comment line is kEmpty.
ParsedCommand ParseCommand(std::string_view line);

// "makecall LINE NUMBER".
std::string Usage(const CommandRow& row);

}  // namespace hostcli
