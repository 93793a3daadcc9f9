// The commands of the command line: each checked in full first, so bad input writes nothing, then run on a session.
#pragma once

#include "cli/arguments.h"
#include "cli/cli_session.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// One register write: the address and data as the bit texts WriteDriverRegister takes.
struct RegisterData {
    std::string_view address;
    std::string data;
    bool operator==(const RegisterData &) const = default;
};

// A command that has passed every check: its writes composed, its files read.
struct PreparedCommand {
    enum class Kind { Registers, Upload, Demo, Stream, Blink, Show, Sleep, Run, List };
    Kind kind = Kind::Registers;
    std::string name;
    std::vector<RegisterData> writes; // Registers: in order, each to the driver (or all)
    std::string fontBits; // Upload: the store read from the font file
    long long passes = 0; // Stream: this many passes, or with 0 …
    double seconds = 0; // … for this long
    bool json = false; // Show
    long long sleepMs = 0; // Sleep
    std::string path; // Run: the script, "-" for standard input
};

// The options commands take (--plane, --json, the configuration flags …), for the argument parser.
std::span<const OptionSpec> commandOptions();

// The commands with their forms, for --help.
std::string commandsHelp();

// Checks a command: `args.plain` holds its name and arguments, `args.options` its own options.
// The font file of `upload` is read here. `inScript`: a script line, where `sleep` is a command
// and `run` is not. On bad input: nothing, and in `error` what is wrong with the accepted forms.
std::optional<PreparedCommand> prepareCommand(const ParsedArguments &args, bool inScript, std::string &error);

// Whether the command writes to or reads from the port.
bool needsPort(const PreparedCommand &command);

// Runs a prepared command other than `run` on `session`, with its settings.
Outcome runCommand(const PreparedCommand &command, CliSession &session);

// Numbers as the options and arguments take them: decimal digits only, within [low, high].
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);
