// Scripts: one command per line, run in order on one session, stopping at the first error.
#pragma once

#include "cli/commands.h"

#include <istream>
#include <string>

// The longest script line read; a longer one is an error, so a file without line ends (or a
// device) never fills the memory.
inline constexpr size_t MaxScriptLine = 4096;

// Runs the lines of `in` on `session`, each with the session's settings and its own bus options
// (--spi, --i2c, --drivers, --driver, --global: for that line only). Blank lines and # comments
// are skipped; `sleep MS` waits. Stops at the first line that fails, with a message that names
// `name` and the line number, or when the session is interrupted or loses its port.
Outcome runScript(std::istream &in, const std::string &name, CliSession &session);
// `run FILE`: the script at `path`, or with "-" the session's standard input.
Outcome runScriptFile(const std::string &path, CliSession &session);
