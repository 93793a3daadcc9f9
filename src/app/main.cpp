// Process entry: builds the port access and the virtual board, links them, builds the windows and runs the loop.
#include "app/program_windows.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/dlportio.h"
#include "core/ports/backend_list.h"
#include "core/ports/port_access.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication();

    PortAccess access(standardPortBackends());
    // The windows call the port operations by name; they reach this access.
    setPortAccess(&access);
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
