// `replay FILE|-`: a logic-analyser capture replayed into virtual chips — its register writes, the displays, its faults, a check.
#pragma once

#include "cli/commands.h"

// Checks a replay call in full (the mapping, the times, the file of what is expected read), and
// returns what running it does: read the capture (a file, or standard input as it arrives),
// replay it into a virtual board (never a port), print the register writes one a line (or as
// JSON lines, or the displays with `show`), tell each frame fault and a summary on stderr, and
// with --expect compare. Statuses: 0, 1 when the capture differs from what was expected, 2 when
// the capture cannot be read or mapped, 130 interrupted.
CommandCheck checkReplay(const CommandCall &call, CliSession &session);

// The replay row's forms, for --help and the errors.
inline constexpr std::string_view ReplaySynopsis = "replay FILE|- [show [--json]] [--jsonl] [--map MAP] [--at TIME]\n"
                                                   "         [--expect EXPECTED] [--glitch TIME] [--samplerate RATE]";
inline constexpr std::string_view ReplayForms =
    "FILE is a capture (VCD, sigrok session .sr, CSV); - reads one from standard\n"
    "input as it arrives (sigrok-cli ... -O vcd | kld-testbench-cli replay -). MAP\n"
    "names the channels of the chips' lines: clk=D0,din=D1,load=D2 or scl=D3,sda=D4\n"
    "(mosi for din, cs or le for load, blink to compare BLINK; load=D2:active-high),\n"
    "or as sigrok-cli takes it (spi:clk=D0:mosi=D1:cs=D2); lines not given are\n"
    "guessed where the guess is unique. --drivers N is the chain length and the I2C\n"
    "chip count (else taken from the frames). TIME is a number with its unit\n"
    "(12.5ms, 3us). --expect compares with a script as run takes it (the register\n"
    "writes) or the JSON show --json prints (the displays): status 1 when they\n"
    "differ. RATE is the sample rate of a CSV with no time column (24MHz).";
