// The program as main builds it, for the harnesses that measure it running: port access, virtual board, panel and Virtual Bench.
#pragma once

#include "bench_bus.h"

#include "app/program_windows.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include <memory>

// main's wiring step for step (the board fed by every write, the bench's capture tapping the port,
// the panel loaded), on a bus without backend factories, so nothing real is ever opened: the
// simulated port serves, and a harness may install its own port with `bus.chooser().installBackend`
// before start(). start() shows the windows as main does: the panel, and the bench when no real
// port serves (the simulated port: yes; an installed port: no, until the harness shows it).
struct BenchProgram {
    Bus bus;
    PortAccess &access = bus.access();
    VirtualBoard board;
    VirtualBoardLink link{board, access};
    std::unique_ptr<ProgramWindows> windows;

    BenchProgram() { windows = std::make_unique<ProgramWindows>(bus, board); }
    ~BenchProgram() { windows.reset(); }
    BenchProgram(const BenchProgram &) = delete;
    BenchProgram &operator=(const BenchProgram &) = delete;

    void start()
    {
        windows->show();
        QCoreApplication::processEvents();
    }
    FormMain &panel() { return windows->panel(); }
    VirtualBench &bench() { return windows->bench(); }

    // A command clicked on the panel with `chips` KLD7140s chained (the board sized alike), the
    // event loop run and the bench refreshed: a register write (1 + 32 x chips + 2 writes: 515
    // for 16 chips) or the font upload to all of them (121 register writes: 4,235 writes for one
    // chip, 62,315 for 16).
    void command(int chips, bool upload)
    {
        panel().optKLD7140->setChecked(true);
        panel().hsbDrivers->setValue(chips);
        bench().displays->spnChainLength->setValue(chips);
        (upload ? panel().cmdSendFontsAll : panel().cmdIntensity10)->click();
        QCoreApplication::processEvents();
        bench().refresh();
    }
};
