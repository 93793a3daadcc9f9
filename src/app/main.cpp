// Process entry: builds the port access and the virtual board, links them, builds the windows and runs the loop.
#include "app/program_windows.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/dlportio.h"
#include "core/ports/backend_list.h"
#include "core/ports/port_access.h"

#include "ui/common/process_setup.h"
#include "ui/virtual_bench/port_selection_store.h"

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

    PortAccess access(standardPortBackends());
    // The windows call the port operations by name; they reach this access.
    setPortAccess(&access);
    // The hardware the user chose for LPT1 and LPT2 in an earlier run, if any.
    restorePortSelections(access);
    // Every port write, real or simulated, feeds the virtual chips; the simulated port reads
    // BLINK from them.
    VirtualBoard board;
    VirtualBoardLink link(board, access);

    ProgramWindows windows(access, board);
    windows.show();
    const int result = QApplication::exec();
    setPortAccess(nullptr);
    return result;
}
