// Running the command-line program in the tests: in this process on a test's bus, or as a process of its own.
#pragma once

#include "core/bus/bus.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

// What one run gave: its exit status, standard output and standard error.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file in memory holding `bytes`, read from its start; a pipe holding them, its other end closed.
int inputFile(const std::string &bytes);
int inputPipe(const std::string &bytes);

// The program's layers run here, on `bus` (whose port a test taps), with `input` as standard input:
// a regular file, as `run - < FILE` gives, or with `inputIsPipe` a pipe (at most 64 KiB), as
// `… | kld-testbench-cli run -` gives.
CliRun runCliHere(Bus &bus, const QStringList &args, const std::string &input = {},
                  const std::atomic<bool> *interrupted = nullptr, bool inputIsPipe = false);

// The program itself (the built kld-testbench-cli), with `input` on standard input, in the tests'
// environment (HOME and XDG_CONFIG_HOME in a temporary folder, no display).
CliRun runCliProcess(const QStringList &args, const QByteArray &input = {});
// Whether the process `pid` has set up its signal handling (it catches INT, which it handles with
// TERM and HUP), so a signal now is the program's to handle: the kernel's list of what it catches.
bool catchesStops(qint64 pid);
// The program's path and the environment the tests give it.
QString cliProgram();
QProcessEnvironment cliEnvironment();

// Points HOME and XDG_CONFIG_HOME at a folder of the test run's own, so nothing reads or writes the
// user's settings; called once, before anything reads a setting.
void useTemporaryHome();

// The rows of the built-in glyphs of `text` (printable ASCII) side by side, as `show` draws four
// lit digits: "#" lit, "." dark, one blank between characters, the top row first. Read straight
// from the glyph table.
std::vector<std::string> glyphRows(std::string_view text);
// The lines of `text`.
std::vector<std::string> linesOf(const std::string &text);
