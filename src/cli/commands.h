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

// The program's exit statuses.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitHardwareFailure = 1, // the hardware (or a file being written) could not serve
    ExitBadInput = 2, // a usage or input error: nothing was written
    ExitInterrupted = 130, // stopped by Ctrl-C (128 + SIGINT), as shells report it
};

struct Outcome {
    int status = ExitSuccess;
    std::string message; // for stderr
};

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
    CommandCheck (*check)(const CommandCall &call) = nullptr;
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

// The commands with their forms, for --help.
std::string commandsHelp();

// Checks a command: `args.plain` holds its name and arguments, `args.options` its own options.
// `inScript`: a script line, where `sleep` is a command and `run` is not. On bad input: nothing,
// and in `error` what is wrong with the accepted forms.
std::optional<PreparedCommand> prepareCommand(const ParsedArguments &args, bool inScript, std::string &error);

// Numbers as the options and arguments take them: decimal digits only, within [low, high].
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);
