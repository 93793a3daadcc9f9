// Scripts: one command per line, run in order on one session, stopping at the first error.
#pragma once

#include "cli/commands.h"

#include <string>

// The longest script line read; a longer one is an error as soon as it is read, so a file without
// line ends (or a device) never fills the memory nor holds the program.
inline constexpr size_t MaxScriptLine = 4096;
// The largest script file checked whole before it runs; a longer script comes through a pipe.
inline constexpr size_t MaxScriptBytes = size_t(16) << 20;

// `run FILE|-`: the script at `path`, or with "-" standard input, each line with the session's
// settings and its own bus options (--spi, --i2c, --drivers, --driver, --global: for that line
// only). Blank lines and # comments are skipped; a byte-order mark at the start is not part of the
// first line; LF, CR LF and a lone CR end a line. A regular file is read and every line checked
// before the first runs, so an error anywhere writes nothing; a pipe, a named pipe, a terminal or
// a device runs line by line as it comes, and an error there says which lines ran before it. Stops
// at the first line that fails, with a message that names the script and the line number, and
// before the next line when the session must stop (CliSession::stopReason).
CommandCheck checkScript(const std::string &path, CliSession &session);
// A script held in memory (`name` names it in the messages), checked whole and then run as a file
// is: the status and message of the first line that fails, or of the check.
Outcome runScriptText(const std::string &text, const std::string &name, CliSession &session);
