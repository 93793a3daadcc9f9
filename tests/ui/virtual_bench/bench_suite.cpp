// The Virtual Bench suites' base: a fresh start for each test, the program's windows, the writes.
#include "bench_suite.h"

#include "core/chips/led_chip.h"
#include "core/registers/register_map.h"
#include "support/gui_helpers.h"
#include "ui/common/process_setup.h"
#include "ui/common/ui_fonts.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/port_status_strip.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// Drives the bench tests from two sides: register writes sent straight to the bus, and a whole
// program started and torn down around each test. A write first stores the chip type in the shared
// bus state, so that choice stays in force for later writes. The panel pointer is borrowed from
// the running program, so both are set and cleared together.
void writeRegister(Bus &bus, bool spi, int driver, uint8_t address, uint8_t data, bool global)
{
    bus.state().SpiSelected = spi;
    bus.WriteDriverRegister(bitText(address), bitText(data), int16_t(driver), global);
}

namespace
{
// Runs the event loop after the write, so events already queued are handled before the next write
// rather than after the whole series.
void writeAsCommand(Bus &bus, bool spi, int driver, uint8_t address, uint8_t data, bool global)
{
    writeRegister(bus, spi, driver, address, data, global);
    QCoreApplication::processEvents();
}
} // namespace

void writeDemonstration(Bus &bus, bool spi, int chips)
{
    BusState &b = bus.state();
    // Both counts are set, so the content is the same size whichever chip type `spi` picks.
    b.SpiDriverCount = b.I2cDriverCount = int16_t(chips);
    writeAsCommand(bus, spi, 1, Reg::Intensity10.address, 0xFF, true);
    writeAsCommand(bus, spi, 1, Reg::Intensity32.address, 0xFF, true);
    writeAsCommand(bus, spi, 1, Reg::ScanLimit.address, 0x01, true);
    writeAsCommand(bus, spi, 1, Reg::Digit0Plane0.address, 'S', true);
    writeAsCommand(bus, spi, 1, Reg::digit(0, 1).address, ' ', true);
    writeAsCommand(bus, spi, 1, Reg::digit(0, 2).address, 'I', true);
    writeAsCommand(bus, spi, 1, Reg::digit(0, 3).address, ' ', true);
    writeAsCommand(bus, spi, 1, Reg::Digit0Plane1.address, ' ', true);
    writeAsCommand(bus, spi, 1, Reg::digit(1, 1).address, 'P', true);
    writeAsCommand(bus, spi, 1, Reg::digit(1, 2).address, ' ', true);
    writeAsCommand(bus, spi, 1, Reg::digit(1, 3).address, ' ', true);
    // Comes last, so blinking is configured once the intensities and both planes are filled.
    writeAsCommand(bus, spi, 1, Reg::Configuration.address,
                   ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset, true);
}

TappedBench::TappedBench(Bus &bus, VirtualBoard &board) : access(bus.access()), bench(board, bus)
{
    access.addTap(&bench.capture());
}

// The destructor's body runs before the members are destroyed, so the capture still exists when
// its tap is removed.
TappedBench::~TappedBench() { access.removeTap(&bench.capture()); }

HardwareDialog *BenchSuite::openHardwareDialog(VirtualBench &bench)
{
    QTest::mouseClick(bench.portStatus->cmdHardware, Qt::LeftButton);
    auto *dialog = bench.findChild<HardwareDialog *>();
    return dialog && QTest::qWaitFor([dialog] { return dialog->isVisible(); }) ? dialog : nullptr;
}

VirtualBench &BenchSuite::startProgram(QScreen *screen, int chainLength, int busSize)
{
    // Assigning the new program alone would build it before destroying the old one, leaving two on
    // the same bus for a while.
    closeProgram();
    m_program = std::make_unique<TestProgram>(bus(), &m_store, chainLength, busSize);
    m_panel = &m_program->windows.panel();
    if (screen) {
        const QRect area = screen->geometry();
        m_panel->setScreen(screen);
        // The screen's own offset counts: a panel 504 wide on a 1366-wide screen starting at x =
        // 1280 goes to 1280 + 431 = 1711.
        m_panel->move(area.x() + (area.width() - m_panel->width()) / 2,
                      area.y() + (area.height() - m_panel->height()) / 2);
    }
    showActivePanel(m_panel);
    m_program->windows.show();
    QCoreApplication::processEvents();
    return m_program->windows.bench();
}

void BenchSuite::closeProgram()
{
    m_program.reset();
    m_panel = nullptr;
}

void BenchSuite::initTestCase()
{
    setUpProcess(); // the program's own: a write past a file-size limit fails instead of ending it
    registerFontSubstitutes();
}

void BenchSuite::init()
{
    startFreshForms();
    bus.renew();
    // The fake's state is shared by all tests, so an open error set by one would otherwise carry
    // into the next.
    fakePpdev() = {};
    m_files = std::make_unique<QTemporaryDir>();
}

void BenchSuite::cleanup()
{
    closeProgram();
    m_files.reset();
}
