// The commands of the command line as one table: each row a command's name, forms and options, and the one function that checks it.
#pragma once

#include "cli/arguments.h"
#include "cli/cli_session.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a command was given: its arguments after its name, and its own options in order.
struct CommandCall {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> options;
    // The value of the option `name` given last; null when it was not given.
    const std::string *option(std::string_view name) const;
};

// What a command's function makes of a call: what running it does, or what is wrong.
struct CommandCheck {
    std::function<Outcome(CliSession &)> run; // empty: refused
    std::string error; // when refused: what is wrong, shown with the command's forms …
    bool showForms = true; // … unless the error says all there is to say
    int status = ExitBadInput; // when refused (ExitInterrupted: a stop came while it read its files)
};

// Where a command may be given.
enum class CommandPlace { Anywhere, ProgramOnly, ScriptOnly };

// One command. Adding a command is one row here and one function: the function checks the call
// in full (its writes composed, its files read) and returns what running it does, so bad input
// writes nothing; --help, the error messages and the checks of the bash completion come from here.
struct CommandRow {
    std::string_view name = {};
    std::string_view synopsis = {};
    std::string_view forms = {}; // what the arguments may be; empty when nothing needs saying
    std::vector<OptionSpec> options = {}; // the command's own
    size_t minArgs = 0, maxArgs = 0;
    CommandPlace place = CommandPlace::Anywhere;
    bool needsPort = true; // it writes to or reads from the port
    bool printsResults = false; // on standard output
    // Reads its files and standard input through the session, and writes nothing.
    CommandCheck (*check)(const CommandCall &call, CliSession &session) = nullptr;
};

// Every command, in the order --help lists them.
std::span<const CommandRow> commandTable();
// The row called `name`; null when there is none.
const CommandRow *commandRow(std::string_view name);

// A command that has passed every check.
struct PreparedCommand {
    const CommandRow *row = nullptr;
    std::function<Outcome(CliSession &)> run;
};

// The options commands take (--plane, --json, the configuration flags …), for the argument parser.
std::span<const OptionSpec> commandOptions();

// The commands with their forms, for --help: each synopsis indented, on lines of its own.
std::string commandsHelp();
std::string commandsHelp(const CommandRow &row);
// One command's help: its synopsis, its forms, whether it needs the port (help COMMAND).
std::string commandHelp(const CommandRow &row);

// Checks a command: `args.plain` holds its name and arguments, `args.options` its own options.
// `inScript`: a script line, where `sleep` is a command and `run` is not. Nothing is written. On
// bad input: nothing, and in `refusal` the status and what is wrong with the accepted forms.
std::optional<PreparedCommand> prepareCommand(const ParsedArguments &args, bool inScript, CliSession &session,
                                              Outcome &refusal);
