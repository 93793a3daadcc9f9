// What a replay is checked against: the register writes of a bench script, or the displays `show --json` printed.
#pragma once

#include "cli/cli_session.h"
#include "core/board/virtual_board.h"
#include "core/replay/replay_events.h"

#include <QJsonArray>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

struct Expectation {
    enum class Kind { Script, Displays };
    Kind kind = Kind::Script;
    std::string path; // for the messages
    std::string script; // Script: its text
    QJsonArray boards; // Displays: each document `show --json` prints (one per chip type)
};

// The largest file taken as what is expected: a script or the JSON of 32 chips is far smaller.
inline constexpr size_t MaxExpectationBytes = size_t(4) << 20;

// Reads EXPECTED: the JSON `show --json` prints (one document, or an array of them), else a
// script as `run` takes it. Nothing, and `error`, when it cannot be read or is neither, or when
// `stop` came while it waited for the file's bytes (a named pipe's writer).
std::optional<Expectation> readExpectation(const std::string &path, const StopRequest &stop, std::string &error);

// The register writes the script makes when run with `settings` on a simulated port of its own,
// as the replay would find them on the wires (its `sleep` lines do not wait). Nothing, and
// `error` with the script's line, when a line fails.
std::optional<std::vector<ReplayWrite>> scriptWrites(const Expectation &expected, const BusSettings &settings,
                                                     const std::atomic<bool> *interrupted, std::string &error);

// The first write in which the capture's and the script's differ, in plain words ("write 37:
// chip 3 Digit 1 Plane 0 got 0x41 'A', expected 0x42 'B'"); empty when they are the same.
// Times are never compared.
std::string firstWriteDifference(const std::vector<ReplayWrite> &got, const std::vector<ReplayWrite> &expected);

// The first difference between the chips of `board` (the chain's first `chainLength`, the bus's
// first `busSize`, as at `nowNs`) and the displays expected, in plain words; empty when equal.
// What a chip holds is compared in full; what it shows is compared where neither blinks (a blink
// phase is timing).
std::string firstDisplayDifference(const Expectation &expected, const VirtualBoard &board, int chainLength, int busSize,
                                   int64_t nowNs);
