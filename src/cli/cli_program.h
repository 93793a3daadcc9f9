// The command-line program as a whole: options, the hardware check, the command or script, the recording.
#pragma once

#include "cli/arguments.h"
#include "cli/cli_session.h"
#include "core/bus/bus.h"

#include <optional>
#include <span>
#include <string>

// The program's name in its messages.
inline constexpr std::string_view CliName = "kld-testbench-cli";

// The options that belong to no command: those only the program takes and the bus settings a
// script line may carry too.
std::span<const OptionSpec> globalOptions();
// Those with the commands' own, for the argument parser.
std::span<const OptionSpec> programOptions();

// The bus settings that `options` give over `base` (the others are ignored); nothing, and `error`,
// when one is out of range or they contradict each other.
std::optional<BusSettings> busSettings(const ParsedArguments &options, BusSettings base, std::string &error);

// Runs the program with the arguments after its name, on `bus` (its port access built with the
// backend list, as the window's); `input` (standard input) is read by `run -` and `upload -`.
// `stop` is requested on INT, TERM or HUP. `output.colour`: what --color=auto gives. Returns the
// exit status.
int runCli(std::span<const std::string> args, Bus &bus, CliOutput output, int input, StopRequest stop = {});

// The --help text.
std::string cliHelp();
