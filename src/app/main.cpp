// Process entry: builds the bus (its port access and settings) and the virtual board, links them, builds the windows and runs the loop.
#include "app/program_windows.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"

#include "ui/common/process_setup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    setUpProcess();
    if (!displayAvailable()) {
        std::fputs(noDisplayMessage().c_str(), stderr);
        return 1;
    }
    // The program reads no options, and Qt's own (-reverse, -style, -platform...) are not obeyed
    // either: Qt is given the program's name alone.
    char fallbackName[] = "kld-testbench";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // A display that is named but cannot be opened ends the program here, plainly told.
    DisplayOpenGuard displayGuard;
    QApplication app(qtArgc, qtArgv);
    displayGuard.finish();
    setUpApplication();

    // The one bus every window writes through; the panel's load gives its settings.
    Bus bus(standardPortBackends(realPortSystems()));
    // The hardware the user chose for LPT1 and LPT2 in an earlier run, if any; what cannot be read
    // is told in the Virtual Bench, and Automatic serves instead.
    SavedChoices savedChoices(SavedChoices::defaultPath());
    restoreSavedChoices(bus.access(), savedChoices);
    // Every port write, real or simulated, feeds the virtual chips; the simulated port reads
    // BLINK from them.
    VirtualBoard board;
    VirtualBoardLink link(board, bus.access());

    ProgramWindows windows(bus, board, &savedChoices);
    windows.show();
    return QApplication::exec();
}
