// The command-line program's tests: the shared table against the panel, its layers in this
// process, the program run as a process, its table of commands, its numbers and messages, and the
// replay of captures.
#include "cli/cli_test_support.h"

#include <QApplication>

int runCliCommandTests(int argc, char **argv);
int runCliProgramTests(int argc, char **argv);
int runCliProcessTests(int argc, char **argv);
int runCliTableTests(int argc, char **argv);
int runCliNumbersTests(int argc, char **argv);
int runCliHardwareTests(int argc, char **argv);
int runCliReplayTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Before anything reads a setting: the user's own are never read or written.
    useTemporaryHome();
    QApplication app(argc, argv);
    return runCliCommandTests(argc, argv) + runCliProgramTests(argc, argv) + runCliProcessTests(argc, argv)
           + runCliTableTests(argc, argv) + runCliNumbersTests(argc, argv) + runCliHardwareTests(argc, argv)
           + runCliReplayTests(argc, argv);
}
