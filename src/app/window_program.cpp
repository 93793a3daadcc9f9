// One run of the window program, from the bus to the end of the loop, and what ends it.
#include "app/window_program.h"

#include "app/program_windows.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"
#include "core/choices/saved_choices.h"
#include "core/replay/remembered_mappings.h"
#include "ui/common/forms.h"
#include "ui/common/process_setup.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>

int runWindowProgram(PortBackendFactories backends, const std::string &savedChoicesPath,
                     const std::function<void(Bus &, ProgramWindows &)> &shown)
{
    // First in, last out: a signal from here on ends the program through the loop, as Exit does,
    // and until everything below is let go.
    EndOnSignals endOnSignals(&Forms::endProgram);

    // The one bus every window writes through; the panel's load gives its settings.
    Bus bus(std::move(backends));
    // The hardware the user chose for LPT1 and LPT2 in an earlier run, if any; what cannot be read
    // is told in the Virtual Bench, and Automatic serves instead.
    SavedChoices savedChoices(savedChoicesPath);
    restoreSavedChoices(bus.chooser(), savedChoices);
    // Every port write, real or simulated, feeds the virtual chips; the simulated port reads
    // BLINK from them.
    VirtualBoard board;
    VirtualBoardLink link(board, bus.access());

    // The channels mapped for each capture replayed in the Virtual Bench, beside the saved choices.
    const size_t slash = savedChoicesPath.rfind('/');
    RememberedMappings replayMappings(
        (slash == std::string::npos ? std::string(".") : savedChoicesPath.substr(0, slash)) + "/replay-mappings.conf");

    ProgramWindows windows(bus, board, &savedChoices);
    windows.bench().setReplayMemory(&replayMappings);
    windows.show();
    if (shown)
        shown(bus, windows);
    return endOnSignals.exitStatus(QApplication::exec());
}
