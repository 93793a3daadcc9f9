// The Virtual Bench window and the logic under it: opening, status, displays, trace, recording.
#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/bus/write_driver_register.h"
#include "core/capture/command_capture.h"
#include "core/capture/trace_annotation.h"
#include "core/capture/vcd_recorder.h"
#include "core/chips/chip_image.h"
#include "core/chips/chip_summary.h"
#include "core/ports/port_access.h"
#include "core/ports/usb_bitbang_backend.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/blink_monitor.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/hardware_dialog.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/led_display_layout.h"
#include "ui/virtual_bench/port_selection_store.h"
#include "ui/virtual_bench/trace_view.h"
#include "ui/virtual_bench/trace_viewport.h"
#include "ui/virtual_bench/usb_pin_table.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <fstream>
#include <memory>
#include <sstream>

// Drives the bench window, the panel and the logic under them against simulated chips, with fake
// kernel and USB calls standing in for real ports. Most tests set up the ports and the board
// first, open the bench, write chip registers through the ordinary bus code, then compare labels,
// rendered digits, the trace or a recorded file with known values. The bus state and the fake
// drivers are shared by the whole process, so they are put back before a test runs. The tests at
// the end need no window and feed the capture, viewport, layout, summary and recorder directly.
// Registering the vector of strings as a metatype lets a data table carry it as a column.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace
{

// The ppdev backend over the fake calls, with parport0 at 0x378 in the kernel's list when
// `kernelHasPort`; installed while it lives.
struct FakePorts {
    // Must stay declared before ports: members are built in this order, and the initialiser of
    // ports reads proc.root(). On destruction ports goes first, while the fake kernel tree still
    // exists.
    FakeKernelPorts proc;
    TestPorts ports;
    // 888 is 0x378 in decimal, so the one listed port matches LPT1. With false the list is empty,
    // as on a machine where the kernel found no parallel port.
    explicit FakePorts(bool kernelHasPort)
        : proc(kernelHasPort ? QStringList{"parport0=888\t1912"} : QStringList{}),
          ports(fakePpdevBackends(proc.root(), "/dev-fake"))
    {
    }
};

// Gives the eight binary digits, highest bit first, that WriteDriverRegister() takes as text: 0x53
// becomes "01010011".
std::string bits(uint8_t v)
{
    std::string s;
    for (int b = 7; b >= 0; --b)
        s += (v >> b) & 1 ? '1' : '0';
    return s;
}

// Leaves SpiSelected as set here, so code that later reads the bus state sees the bus of the last
// write. Events are not processed, so consecutive calls can land in the same captured command; use
// writeAsCommand() where they must be separate.
void writeRegister(bool spi, int driver, uint8_t address, uint8_t data, bool global = false)
{
    busState().SpiSelected = spi;
    WriteDriverRegister(bits(address), bits(data), int16_t(driver), global);
}

// Each write as its own command, as separate clicks would make them.
void writeAsCommand(bool spi, int driver, uint8_t address, uint8_t data, bool global)
{
    writeRegister(spi, driver, address, data, global);
    // Going through the event loop is what ends the command. Without this step the next write
    // would be joined to this one in the trace.
    QCoreApplication::processEvents();
}

// The demonstration-like content: "S I" in plane 0, "P" in plane 1, blinking, on every chip.
void writeDemonstration(bool spi, int chips)
{
    // The chip counts have to be set before the first write, because the length of an SPI frame
    // depends on them: one 16-bit word for each chip in the chain.
    BusState &b = busState();
    b.SpiDriverCount = b.I2cDriverCount = int16_t(chips);
    // An intensity register holds two digits, four bits each, so 0xFF puts both at the highest
    // level, 15. This one serves digits 0 and 1, the next one digits 2 and 3.
    writeAsCommand(spi, 1, ChipRegister::Intensity10, 0xFF, true);
    writeAsCommand(spi, 1, ChipRegister::Intensity32, 0xFF, true);
    // Scan limit 1 is needed for the 'I' in digit 2: at 0 only digits 0 and 1 are shown.
    writeAsCommand(spi, 1, ChipRegister::ScanLimit, 0x01, true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane0, 'S', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane0 + 1, ' ', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane0 + 2, 'I', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane0 + 3, ' ', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane1, ' ', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane1 + 1, 'P', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane1 + 2, ' ', true);
    writeAsCommand(spi, 1, ChipRegister::Digit0Plane1 + 3, ' ', true);
    // Comes last because the chips start in shutdown: they light up only when both planes are
    // filled. Callers then advance the clock by 500 or 600 ms and expect plane 1, which starts
    // from this write.
    writeAsCommand(spi, 1, ChipRegister::Configuration, ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset,
                   true);
}

// Compares whole labels, not parts of them, so "STOP" would not be found in a longer text.
bool hasLabel(const std::vector<TraceLabel> &labels, const std::string &text)
{
    for (const TraceLabel &l : labels)
        if (l.text == text)
            return true;
    return false;
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test function and each
// row of its _data table. A failed QVERIFY or QCOMPARE returns from the function it stands in, so
// anything that must be undone belongs in a destructor, a scope guard or cleanup().
class TestVirtualBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormMain> m_panel;
    // A member rather than a local, so that the folder lasts for all tests; it is deleted with the
    // test object.
    QTemporaryDir m_settings;

    // Clicks "Hardware…" and returns the dialog it opens.
    HardwareDialog *openHardwareDialog(VirtualBench &bench)
    {
        // The click has to return while the dialog is still open, since the tests go on to operate
        // it from outside. A dialog that ran its own event loop here would block them.
        QTest::mouseClick(bench.cmdHardware, Qt::LeftButton);
        // Null when no dialog was created; callers check for that before using the result.
        auto *dialog = bench.findChild<HardwareDialog *>();
        if (dialog)
            QTest::qWaitFor([dialog] { return dialog->isVisible(); });
        return dialog;
    }

    // The panel with the bench attached as Main does it, shown and active.
    VirtualBench &startProgram()
    {
        // Needs the ports and the board of the test to be in place already, because
        // currentPortAccess() is read here. The returned bench belongs with the panel: do not use
        // the reference after m_panel is reset.
        m_panel = std::make_unique<FormMain>();
        VirtualBench *bench = attachVirtualBench(m_panel.get(), currentPortAccess());
        showActivePanel(m_panel.get());
        // Called when the panel is already active, so a bench that took the focus on opening would
        // be noticed by the tests that check the focus widget.
        bench->showIfNoRealPort();
        QCoreApplication::processEvents();
        return *bench;
    }

private slots:
    // The settings path must be changed before any QSettings object is made, as existing objects
    // keep their old location.
    void initTestCase()
    {
        registerFontSubstitutes();
        // The port choices the dialog saves go to a folder of this run, never the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    // The bench goes beside the panel on the roomier side, narrowed rather than covering it.
    void placementBesideThePanel_data()
    {
        // The expected values assume a gap of 8 pixels between panel and bench. In the first row
        // the panel ends at 100 + 504 = 604, so the bench starts at 612 and keeps its full 800.
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        // 504 x 503 panel, bench 800 x 450, narrowest 600.
        QTest::newRow("wide screen: right of the panel")
            << QRect(100, 100, 504, 503) << QRect(0, 0, 2560, 1440) << QRect(612, 100, 800, 450);
        // The right side offers only 2560 - 2412 = 148 pixels, so the bench ends 8 pixels before
        // the panel: 1900 - 8 - 800 = 1092.
        QTest::newRow("panel at the right: on its left")
            << QRect(1900, 100, 504, 503) << QRect(0, 0, 2560, 1440) << QRect(1092, 100, 800, 450);
        // Both sides have 700 pixels, 708 - 8 on the left and 1920 - 1220 on the right. The tie
        // goes to the right, and 700 is still above the minimum of 600.
        QTest::newRow("centred on 1920: narrowed to the room on the right")
            << QRect(708, 288, 504, 503) << QRect(0, 0, 1920, 1080) << QRect(1220, 288, 700, 450);
        // Either side has only 380 pixels, below the minimum. The bench then takes its narrowest
        // width and covers part of the panel, at x = 1280 - 600 = 680.
        QTest::newRow("centred on 1280: not enough room, against the right edge")
            << QRect(388, 260, 504, 503) << QRect(0, 0, 1280, 1024) << QRect(680, 260, 600, 450);
        // At y = 900 the bench would end at 1350 on a screen 1200 high, so it moves up to 1200 -
        // 450 = 750 and no longer lines up with the panel's top.
        QTest::newRow("panel low on the screen: moved up to stay on it")
            << QRect(100, 900, 504, 503) << QRect(0, 0, 2560, 1200) << QRect(612, 750, 800, 450);
        // The screen starts at x = 1920, so the room on the left is 2000 - 1920 - 8 = 72 and not
        // 1992. Code that measured from 0 would choose the wrong side.
        QTest::newRow("second screen to the right")
            << QRect(2000, 100, 504, 503) << QRect(1920, 0, 1920, 1080) << QRect(2512, 100, 800, 450);
    }
    void placementBesideThePanel()
    {
        QFETCH(QRect, panel);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        const QRect at = benchPlacement(panel, screen, QSize(800, 450), 600);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(at));
    }
    // The fake ppdev state is one object for the whole process. Without the reset, an error number
    // set by one test would make the port fail in the next.
    void init()
    {
        resetForGuiTest();
        fakePpdev() = {};
    }
    // Runs after the test function has returned, when its local ports and board are already gone.
    // Tests in which the panel must go before the ports therefore reset it themselves with a scope
    // guard.
    void cleanup() { m_panel.reset(); }

    // --- the window and the program

    void opensWithoutFocusWhenSimulated()
    {
        TestPorts ports(fakePpdevBackends("/nonexistent-proc", "/nonexistent-dev"));
        // Declared after ports so that it runs before ports is destroyed, as locals go in reverse
        // order. It also works when a check fails and the function returns early.
        const auto panelGoesFirst = qScopeGuard([this] { m_panel.reset(); });
        fakePpdev().openErrno = ENOENT;
        VirtualBoardFixture f;
        VirtualBench &bench = startProgram();
        QVERIFY(bench.isVisible());
        QCOMPARE(bench.windowTitle(), QString("Virtual Bench"));
        QVERIFY(bench.windowFlags() & Qt::Tool);
        QCOMPARE(QApplication::activeWindow(), m_panel.get());
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QCOMPARE(Forms::openCount(), 1); // not one of the program's windows
        const QString status = bench.lblPortStatus->text();
        // No register has been written yet, so this text also shows that starting the program
        // tries the port by itself.
        QVERIFY2(status.contains("/nonexistent-dev/parport0") && status.contains("simulated port"), qPrintable(status));
        QVERIFY(!m_panel->findChild<QWidget *>("portNotice")); // the bench is the one place that tells
        saveScreenshot(&bench, "virtual-bench-start");
        // Enter still presses Exit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(Forms::ending());
    }

    void staysClosedWithARealPort()
    {
        FakePorts ports(true);
        const auto panelGoesFirst = qScopeGuard([this] { m_panel.reset(); });
        VirtualBoardFixture f;
        VirtualBench &bench = startProgram();
        // Gives the event loop time to carry out a delayed opening, if there were one, before the
        // bench is declared closed.
        QTest::qWait(20);
        QVERIFY(!bench.isVisible());
        bench.showWithoutFocus();
        QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
    }

    void f2Toggles()
    {
        VirtualBoardFixture f;
        VirtualBench &bench = startProgram();
        QVERIFY(bench.isVisible());
        // The key is sent to the panel both times, since a hidden bench could not receive the one
        // that reopens it.
        QTest::keyClick(m_panel.get(), Qt::Key_F2);
        QVERIFY(!bench.isVisible());
        QCOMPARE(Forms::openCount(), 1);
        QTest::keyClick(m_panel.get(), Qt::Key_F2);
        QVERIFY(bench.isVisible());
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QVERIFY(!Forms::ending()); // closing or opening it changes nothing else
    }

    void statusTellsReasonAndRemedy_data()
    {
        QTest::addColumn<bool>("kernelHasPort");
        QTest::addColumn<int>("openErrno");
        // Qt Test requires a value streamed into a row to have exactly the type of its column,
        // hence 0ul and the casts of the request codes below.
        QTest::addColumn<unsigned long>("failRequest");
        QTest::addColumn<int>("failErrno");
        QTest::addColumn<int>("writeErrno");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("real port") << true << 0 << 0ul << 0 << 0 << QStringList{"0x378", "ppdev /dev-fake/parport0"};
        QTest::newRow("no port") << false << ENOENT << 0ul << 0 << 0
                                 << QStringList{"0x378", "simulated", "no parallel port"};
        // The kernel lists the port but the device file is missing, which points to the module. In
        // the row above the list is empty as well, so the same ENOENT is told as having no port.
        QTest::newRow("no ppdev module") << true << ENOENT << 0ul << 0 << 0
                                         << QStringList{"0x378", "simulated", "modprobe ppdev"};
        QTest::newRow("permission denied") << true << EACCES << 0ul << 0 << 0
                                           << QStringList{"simulated", "permission denied", "lp group", "log in again"};
        // Opening succeeds and the claim is refused, so the cause is another driver holding the
        // port and not a missing right.
        QTest::newRow("held by lp") << true << 0 << (unsigned long)PPCLAIM << ENXIO << 0
                                    << QStringList{"simulated", "busy", "modprobe -r lp"};
        // ENOTTY means the device does not know the request: something other than a parallel port
        // was opened.
        QTest::newRow("not a port") << true << 0 << (unsigned long)PPEXCL << ENOTTY << 0
                                    << QStringList{"simulated", "not a parallel port"};
        // Open and setup succeed and only the write fails, which covers a port that vanishes while
        // in use.
        QTest::newRow("lost") << true << 0 << 0ul << 0 << ENODEV << QStringList{"simulated", "stopped working"};
    }
    void statusTellsReasonAndRemedy()
    {
        QFETCH(bool, kernelHasPort);
        QFETCH(int, openErrno);
        QFETCH(unsigned long, failRequest);
        QFETCH(int, failErrno);
        QFETCH(int, writeErrno);
        QFETCH(QStringList, expected);
        FakePorts ports(kernelHasPort);
        VirtualBoardFixture f;
        fakePpdev().openErrno = openErrno;
        fakePpdev().failRequest = failRequest;
        fakePpdev().failErrno = failErrno;
        fakePpdev().writeErrno = writeErrno;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        // Building and showing the bench leaves the port untouched. Only the register write below
        // makes the program open it, and the errors set above take effect then.
        QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: not used yet."));
        writeRegister(true, 1, ChipRegister::Digit0Plane0, 'S');
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        for (const QString &part : expected)
            QVERIFY2(status.contains(part, Qt::CaseInsensitive), qPrintable(status));
        // The status follows the panel's address.
        busState().PortAddress = Lpt2Address;
        writeRegister(true, 1, ChipRegister::Digit0Plane0, 'S');
        bench.refresh();
        QVERIFY2(bench.lblPortStatus->text().startsWith("Port 0x278: "), qPrintable(bench.lblPortStatus->text()));
    }

    void aWriteShowsOnTheRightChip_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("driver");
        QTest::newRow("SPI 2") << true << 2;
        QTest::newRow("I2C 0x50") << false << 1;
        QTest::newRow("I2C 0x51") << false << 2;
    }
    void aWriteShowsOnTheRightChip()
    {
        QFETCH(bool, spi);
        QFETCH(int, driver);
        VirtualBoardFixture f;
        VirtualBench &bench = startProgram();
        FormMain &p = *m_panel;
        // Two chips, the type and the current driver on the panel; normal operation, then 'S' in
        // digit 0 of plane 0, both written by the panel's buttons.
        p.hsbDrivers->setValue(2);
        (spi ? p.optKLD7140 : p.optKLD7141)->setChecked(true);
        // Selected here and again after the Config click, so that the digit write goes to the
        // tested chip whatever that click leaves selected.
        p.hsbCurrentDriver->setValue(driver);
        p.optSset->setChecked(true);
        QTest::mouseClick(p.cmdConfig, Qt::LeftButton);
        p.hsbCurrentDriver->setValue(driver);
        p.txtHexDigit0->setText("53");
        QTest::mouseClick(p.cmdDigit0P0, Qt::LeftButton);
        QCoreApplication::processEvents();
        bench.refresh();
        LedDisplay *shown = bench.display(spi, driver);
        // With two chips, 3 - driver is the other one: 3 - 1 = 2 and 3 - 2 = 1.
        LedDisplay *other = bench.display(spi, 3 - driver);
        // I²C chips are numbered from 1 and their addresses start at 0x50, so driver 2 is 0x51.
        QCOMPARE(shown->name(), spi ? QString("SPI %1").arg(driver) : QString("I²C 0x5%1").arg(driver - 1));
        QCOMPARE(shown->image().digits[0].columns, characterColumns(f.board.chip(spi, driver), 'S'));
        QVERIFY(!other->image().digits[0].lit); // still in shutdown
        // Hovering shows the chip's registers.
        const QPoint inside(shown->width() / 2, shown->height() / 2);
        // Sending the help event directly avoids moving the pointer and waiting for the tooltip
        // delay.
        QHelpEvent hover(QEvent::ToolTip, inside, shown->mapToGlobal(inside));
        QApplication::sendEvent(shown, &hover);
        QVERIFY2(QToolTip::text().contains("Plane 0: 53 'S'") && QToolTip::text().contains("normal operation"),
                 qPrintable(QToolTip::text()));
        // What is drawn is what the rendering model says, dot by dot.
        const QImage drawn = shown->grab().toImage();
        const ChipImage model = renderChip(f.board.chip(spi, driver), f.board.clock().nowNs());
        int lit = 0;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 7; ++r) {
                const QPoint at = shown->dotCentre(0, c, r).toPoint();
                const bool bright = QColor(drawn.pixel(at)).red() > 90; // unlit dots are 52, the dimmest lit 133
                QCOMPARE(bright, model.digits[0].pixel(c, r));
                lit += bright;
            }
        // A blank picture and a blank model would agree on all 35 dots, so the comparison alone
        // proves little. This makes sure that a character was really drawn.
        QVERIFY(lit > 8);
    }

    void displaysFollowTheBoardSizeOrThePanel()
    {
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        QCOMPARE(bench.spnChainLength->value(), 2);
        QCOMPARE(bench.spnBusSize->value(), 2);
        // Displays beyond the board size exist but are hidden, which is why display(true, 3) can
        // be asked for here.
        QVERIFY(bench.display(true, 2)->isVisible() && !bench.display(true, 3)->isVisible());
        bench.spnChainLength->setValue(5);
        QCOMPARE(f.board.chainLength(), 5);
        QVERIFY(bench.display(true, 5)->isVisible() && !bench.display(true, 6)->isVisible());
        // Set before the box is ticked: following takes over the panel's counts at that moment,
        // without a call to refresh().
        busState().SpiDriverCount = busState().I2cDriverCount = 7;
        bench.chkFollowPanel->setChecked(true);
        QCOMPARE(f.board.chainLength(), 7);
        QCOMPARE(f.board.busSize(), 7);
        QVERIFY(bench.display(false, 7)->isVisible() && !bench.display(false, 8)->isVisible());
        QVERIFY(!bench.spnBusSize->isEnabled());
        QVERIFY(bench.lblGlyphNote->text().contains("approximation"));
    }

    void blinkLevelAndPhase()
    {
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        QCOMPARE(bench.lblBlink->text(), QString("BLINK line: High - Phase 0"));
        writeDemonstration(true, 2);
        f.advanceMs(600);
        bench.refresh();
        QCOMPARE(bench.lblBlink->text(), QString("BLINK line: Low - Phase 1"));
        // 889 is 0x379, the status port next to the data port 0x378. Bit 0x40 carries the BLINK
        // line and reads 0 while it is Low.
        QCOMPARE(DlPortReadPortUshort(889) & 0x40, 0); // what the panel's monitor reads
    }

    void traceHoldsTheLastCommand_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<std::vector<std::string>>("expected");
        // The word for the farther chip is sent first, as it has to be shifted through chip 1.
        // Chip 1 is not addressed but still needs a word to fill the frame, here 00 FF.
        QTest::newRow("SPI frame, 2 chips, driver 2")
            << true << std::vector<std::string>{"SPI 2: 20 53", "SPI 1: 00 FF"};
        // Unlike the SPI frame, the transaction names its chip by address, so the second chip
        // count adds nothing to it.
        QTest::newRow("I2C transaction, 0x51")
            << false << std::vector<std::string>{"START", "0x51 W", "ACK", "reg 20", "data 53", "STOP"};
    }
    void traceHoldsTheLastCommand()
    {
        QFETCH(bool, spi);
        QFETCH(std::vector<std::string>, expected);
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        busState().SpiDriverCount = busState().I2cDriverCount = 2;
        writeRegister(spi, 1, ChipRegister::Intensity10, 0x11); // an earlier command
        QCoreApplication::processEvents();
        // Started after the earlier command has ended, so it holds the second command alone.
        // Equality with the trace then proves that the first one was dropped.
        PortRecorder rec;
        writeRegister(spi, 2, ChipRegister::Digit0Plane0, 0x53);
        QCoreApplication::processEvents();
        bench.refresh();
        QCOMPARE(bench.traceView->values(), rec.values());
        for (const std::string &text : expected)
            QVERIFY2(hasLabel(bench.traceView->labels(), text), text.c_str());
        saveScreenshot(bench.traceView, spi ? "virtual-bench-trace-spi" : "virtual-bench-trace-i2c");
    }

    // --- choosing the hardware

    // The dialog lists what can serve the address without opening any of it; the choice serves
    // the address at once, shows in the status line and is there again after a restart.
    void hardwareDialogChoosesAndRemembers()
    {
        FakeKernelPorts proc({"parport0=888\t1912"});
        // Serial number and product text are fields of the entry, and the last field names the
        // kernel driver on each interface. It is empty for the second adapter, so no driver would
        // have to be detached there.
        FakeUsbDevices usb({"1-2=6010:0700:H2:Dual RS232-HS:ftdi_sio,ftdi_sio", "1-3=6001:0600:A5XK:FT232R USB UART:"});
        // Makes a new list on each call, as the factories are held by unique_ptr and each of the
        // two program starts needs its own. It refers to proc and usb, which must outlive both
        // blocks.
        const auto backends = [&] {
            PortBackendFactories list = fakePpdevBackends(proc.root(), "/dev-fake");
            list.push_back(std::make_unique<UsbBitBangFactory>(UsbBitBangSettings{usb.root(), &fakeUsbDriver()}));
            return list;
        };
        const auto panelGoesFirst = qScopeGuard([this] { m_panel.reset(); });
        {
            TestPorts ports(backends());
            VirtualBoardFixture f;
            VirtualBench &bench = startProgram();
            bench.showWithoutFocus();
            QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QString("Hardware for LPT1 (0x378)"));
            QStringList lines;
            for (int i = 0; i < dialog->lstHardware->count(); ++i)
                lines << dialog->lstHardware->item(i)->text();
            QCOMPARE(lines, (QStringList{"Automatic", "/dev-fake/parport0", "USB FT2232H H2 channel A",
                                         "USB FT2232H H2 channel B", "USB FT232R/FT245R A5XK", "Simulated"}));
            QCOMPARE(dialog->lstHardware->currentRow(), 0); // automatic, as nothing was chosen
            QCOMPARE(fakeUsb().opened, 0);

            // Rows follow the list above: 2 and 3 are channels A and B of the same adapter.
            dialog->lstHardware->setCurrentRow(3);
            QVERIFY2(dialog->lblNote->text().contains("ftdi_sio driver — choosing it detaches that driver"),
                     qPrintable(dialog->lblNote->text()));
            auto *pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QVERIFY(pins && pins->table);
            QCOMPARE(pins->table->item(0, 0)->text(), QString("BDBUS0"));
            QCOMPARE(pins->table->item(0, 2)->text(), QString("SPI_CLK"));
            // Row 5 is BDBUS6, not BDBUS5, so a row number in this table must not be taken for the
            // number of the pin.
            QCOMPARE(pins->table->item(5, 0)->text(), QString("BDBUS6"));
            QCOMPARE(pins->table->item(5, 3)->text(), QString("10"));
            QVERIFY(pins->findChild<QLabel *>("lblWiringNote")->text().contains("transistor stage"));
            QCoreApplication::processEvents();
            saveScreenshot(dialog, "hardware-dialog");
            dialog->lstHardware->setCurrentRow(4);
            // Changing the row changes the editor, so it has to be fetched again; the earlier
            // pointer belongs to the previous choice.
            pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QCOMPARE(pins->table->item(0, 0)->text(), QString("TXD (FT245R: D0)"));
            // Looking through the entries, pin tables included, must not open an adapter, since
            // opening could detach a driver in use. Only OK does that.
            QCOMPARE(fakeUsb().opened, 0);

            dialog->lstHardware->setCurrentRow(3);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QCOMPARE(fakeUsb().opened, 1);
            // Channels count from 0, so 1 is channel B.
            QCOMPARE(fakeUsb().lastAddress.channel, 1);
            QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B"));
            writeRegister(true, 1, ChipRegister::Digit0Plane0, 'S');
            // The whole frame goes out as a single USB transfer, although it is made of many port
            // writes.
            QCOMPARE(fakeUsb().transfers.size(), size_t(1));
            // The choice is stored as serial number and channel, which does not depend on the USB
            // socket the adapter is plugged into.
            QCOMPARE(savedPortSelection(Lpt1Address), (PortSelection{UsbBitBangFactory::Id, "H2/B"}));
            QVERIFY(savedPortSelection(Lpt2Address).automatic());
            // The panel and its bench must go before the board and the ports, which are destroyed
            // at the end of this block.
            m_panel.reset();
        }
        {
            // The next start: the saved choice serves LPT1 before anything is written.
            TestPorts ports(backends());
            // Must come before the program starts, so that the bench finds the saved choice
            // already in force.
            restorePortSelections(ports.access);
            VirtualBoardFixture f;
            VirtualBench &bench = startProgram();
            // The count goes on from the first block, where it reached 1. The second opening
            // happened without any register write.
            QCOMPARE(fakeUsb().opened, 2);
            bench.showWithoutFocus();
            QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B"));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog);
            QCOMPARE(dialog->lstHardware->currentRow(), 3);
            // Going back to Automatic has to take effect at once and also clear the stored choice,
            // or the next start would pick the adapter again.
            dialog->lstHardware->setCurrentRow(0);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            QVERIFY(savedPortSelection(Lpt1Address).automatic());
            m_panel.reset();
        }
    }

    // A chosen adapter that is not plugged in stays the choice: the dialog shows it as not found
    // now, and OK keeps it.
    void dialogKeepsAChoiceNotFoundNow()
    {
        FakeUsbDevices usb;
        TestPorts ports(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        const PortSelection gone{UsbBitBangFactory::Id, "FT9GONE/A"};
        // The selection is kept although nothing can serve it, with no fallback to Automatic.
        ports.access.select(Lpt1Address, gone);
        HardwareDialog *dialog = openHardwareDialog(bench);
        QVERIFY(dialog);
        QCOMPARE(dialog->lstHardware->currentItem()->text(),
                 QString("USB bit-bang adapter (libftdi) FT9GONE/A (not found now)"));
        QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // OK without a change must give back the same selection. Falling back to another row would
        // silently lose the user's adapter.
        QCOMPARE(ports.access.selection(Lpt1Address), gone);
        QVERIFY2(bench.lblPortStatus->text().contains("FT9GONE: not found"), qPrintable(bench.lblPortStatus->text()));
    }

    // An adapter unplugged while in use: the status line says so and offers Try again, which
    // brings it back once it is plugged in again.
    void tryAgainReconnectsAnAdapter()
    {
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:Single RS232-HS:"});
        TestPorts ports(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        ports.access.select(Lpt1Address, {UsbBitBangFactory::Id, "FT1ABC/A"});
        bench.refresh();
        // isHidden() looks at the button's own state, while isVisible() would also depend on the
        // windows around it.
        QVERIFY(bench.cmdTryAgain->isHidden());
        fakeUsb().unplugged = true;
        // Two writes, so the check is made after the program has gone on writing with the adapter
        // gone.
        writeRegister(true, 1, ChipRegister::Digit0Plane0, 'S');
        writeRegister(true, 1, ChipRegister::Digit0Plane0, 'S');
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        QVERIFY2(status.startsWith("Port 0x378: simulated — USB adapter FT232H FT1ABC: stopped answering")
                     && status.contains("Try again"),
                 qPrintable(status));
        QVERIFY(!bench.cmdTryAgain->isHidden());
        QCOMPARE(f.spiChip(1).digitCode(0, 0), uint8_t('S')); // the virtual chips still take every write

        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton); // still unplugged: told again, nothing hangs
        QVERIFY(bench.lblPortStatus->text().contains("simulated"));
        fakeUsb().unplugged = false;
        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton);
        QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: USB FT232H FT1ABC"));
        QVERIFY(bench.cmdTryAgain->isHidden());
    }

    void recordedVcdOfOneFrame()
    {
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.vcd");
        // Two chips make a frame of 2 x 16 = 32 bits, which gives the number of rising clocks
        // counted below.
        busState().SpiDriverCount = 2;
        QVERIFY(bench.startRecording(path));
        QVERIFY(!bench.cmdRecord->isEnabled() && bench.cmdStop->isEnabled());
        writeRegister(true, 1, ChipRegister::Digit0Plane0, 0x53);
        // Stopping finishes the file, so it may be read only after this click.
        QTest::mouseClick(bench.cmdStop, Qt::LeftButton);
        QVERIFY(!bench.isRecording());
        std::ifstream in(path.toStdString());
        std::stringstream text;
        text << in.rdbuf();
        const std::string vcd = text.str();
        for (const char *line : {"$timescale 1 us $end", "$var wire 1 a SPI_CLK $end", "$var wire 1 b SPI_CS $end",
                                 "$var wire 1 c SPI_DIN $end", "$var wire 1 d I2C_SCL $end",
                                 "$var wire 1 e I2C_SDA $end", "$var wire 1 f BLINK $end", "$enddefinitions $end"})
            QVERIFY2(vcd.find(line) != std::string::npos, line);
        // Idle at 0; one rising clock per bit of the two words; chip select falls and rises once.
        const std::string changes = vcd.substr(vcd.find("$dumpvars"));
        auto count = [&](const std::string &s) {
            size_t n = 0;
            // The next search starts one character further on, at at + 1, so the newline that ends
            // one match can begin the next. In "\n1a\n1a\n" both lines are counted.
            for (size_t at = changes.find("\n" + s + "\n"); at != std::string::npos;
                 at = changes.find("\n" + s + "\n", at + 1))
                ++n;
            return n;
        };
        QCOMPARE(count("1a"), size_t(32));
        QCOMPARE(count("0b"), size_t(1));
        QCOMPARE(count("1b"), size_t(2)); // its idle level at 0 and the rise
        QVERIFY(vcd.find("#0\n$dumpvars\n0a\n1b\n0c\n1d\n1e\n1f\n$end\n#2\n0b\n") != std::string::npos);
        QVERIFY(bench.lblRecording->text().contains("Saved"));
    }

    void recordingFailureIsTold_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // /dev/full can be opened but refuses data, so the error is seen only if startRecording()
        // really writes something out before it returns.
        QTest::newRow("disk full") << "/dev/full"
                                   << "No space left on device";
        // Here the open itself fails, before any data is written.
        QTest::newRow("no such folder") << "/nonexistent-dir/x.vcd"
                                        << "No such file or directory";
    }
    void recordingFailureIsTold()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        QVERIFY(!bench.startRecording(path));
        // The board must be checked too: if it went on recording, samples would pile up with no
        // file to take them.
        QVERIFY(!bench.isRecording() && !f.board.isRecording());
        QVERIFY2(bench.lblRecording->text().contains(reason), qPrintable(bench.lblRecording->text()));
        QVERIFY(bench.findChild<QWidget *>("recordingFailed"));
        QVERIFY(bench.cmdRecord->isEnabled());
    }

    void demonstrationScreenshots()
    {
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        writeDemonstration(false, 2);
        // The second call selects SPI and leaves the I²C chips as they are, so both buses show the
        // same content.
        writeDemonstration(true, 2);
        QCoreApplication::processEvents();
        bench.refresh();
        // Plane 0 holds "S I ", so 'I' is in digit 2 at the start. After 500 ms plane 1 is shown,
        // with 'P' in digit 1.
        QCOMPARE(bench.display(false, 2)->image().digits[2].columns, builtinGlyph('I'));
        saveScreenshot(&bench, "virtual-bench-demo-phase0");
        f.advanceMs(500);
        bench.refresh();
        QCOMPARE(bench.display(true, 1)->image().digits[1].columns, builtinGlyph('P'));
        saveScreenshot(&bench, "virtual-bench-demo-phase1");
    }

    void displayModesScreenshot()
    {
        // Display test on SPI 1, shutdown on SPI 2, inverted 'S' at scan limit 0 and the lowest
        // intensity on 0x50, user character 0 (empty font RAM) on 0x51.
        VirtualBoardFixture f;
        VirtualBench bench(f.board, currentPortAccess());
        bench.showWithoutFocus();
        busState().SpiDriverCount = busState().I2cDriverCount = 2;
        // SPI 1 gets no Configuration write and is still in shutdown, so this also shows that
        // display test lights the chip regardless.
        writeRegister(true, 1, ChipRegister::DisplayTest, 1);
        writeRegister(false, 1, ChipRegister::Configuration, ConfigBit::Normal);
        writeRegister(false, 1, ChipRegister::Digit0Plane0, 0x80 | 'S');
        // With the scan limit left at 0 only digits 0 and 1 are shown, so this 'X' is stored but
        // must stay dark.
        writeRegister(false, 1, ChipRegister::Digit0Plane0 + 2, 'X');
        writeRegister(false, 2, ChipRegister::Configuration, ConfigBit::Normal);
        writeRegister(false, 2, ChipRegister::ScanLimit, 1);
        // The upper four bits belong to digit 1 and the lower four to digit 0, so 0xF0 gives them
        // levels 15 and 0.
        writeRegister(false, 2, ChipRegister::Intensity10, 0xF0);
        bench.refresh();
        QVERIFY(bench.display(true, 1)->image().displayTest);
        QVERIFY(!bench.display(true, 2)->image().digits[0].lit);
        QVERIFY(!bench.display(false, 1)->image().digits[2].lit);
        QCOMPARE(bench.display(false, 1)->image().digits[0].columns, characterColumns(f.i2cChip(1), 0x80 | 'S'));
        QCOMPARE(bench.display(false, 2)->image().digits[1].brightness, 15);
        QCoreApplication::processEvents(); // let the scroll area settle, as the event loop would
        saveScreenshot(&bench, "virtual-bench-display-modes");
    }

    // --- the logic under the window, without widgets

    void annotationOfPartialAndOverlongInput()
    {
        // A frame cut off before chip select rises: words without position, leftover bits.
        loadBusDefaults();
        PortRecorder rec;
        writeRegister(true, 1, 0x20, 0x53);
        std::vector<uint8_t> v = rec.values();
        // A bit takes two port writes, so 10 writes are five bits and the other 2 are the end of
        // the frame. Of the 16 bits 11 remain, too few for a word, and they are reported as a
        // single leftover label.
        v.resize(v.size() - 2 - 10); // drop the last five bits and the latch
        const std::vector<TraceLabel> labels = annotateCommand(v.data(), v.size(), 0x02);
        QCOMPARE(labels.size(), size_t(1));
        QCOMPARE(labels[0].text, std::string("11 bits"));
        QCOMPARE(labels[0].first, size_t(2)); // the first rising clock
        // Garbage: no labels, no crash.
        std::vector<uint8_t> noise(500);
        // The same noise on each run: as 37 % 32 is 5, the values go 0, 5, 10, 15 and so on, and
        // pass through all 32 patterns of the five low bits before repeating.
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 37 % 32);
        const std::vector<TraceLabel> some = annotateCommand(noise.data(), noise.size(), 0);
        // Labels may still come out of noise. What must hold is that their ranges are in order and
        // stay inside the input, because the view uses them as indexes.
        for (const TraceLabel &l : some)
            QVERIFY(l.first <= l.last && l.last < noise.size());
    }

    void captureIsBoundedAndGroupsByCommand()
    {
        // With room for four values, feeding 1 to 6 keeps 3, 4, 5, 6. Two are counted as overflow,
        // and before() moves on to 2, the value just ahead of the oldest one kept.
        CommandCapture c(4);
        for (uint8_t v : {1, 2, 3, 4, 5, 6})
            c.feed(v);
        QCOMPARE(c.size(), size_t(4));
        QCOMPARE(c.overflow(), uint64_t(2));
        QCOMPARE(c.before(), uint8_t(0x02));
        QCOMPARE(c.commandCount(), uint64_t(1));
        // Closing only marks the end. The old values go when the next one is fed, which starts
        // command 2, with the last value 6 as its starting level and the overflow count back at 0.
        c.close();
        c.feed(9);
        QCOMPARE(c.commandCount(), uint64_t(2));
        QCOMPARE(c.size(), size_t(1));
        QCOMPARE(c.values()[0], uint8_t(9));
        QCOMPARE(c.before(), uint8_t(6));
        QCOMPARE(c.overflow(), uint64_t(0));
    }

    void viewportZoomKeepsThePointedWrite_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("factor");
        QTest::newRow("in, middle") << 300.0 << 4.0;
        QTest::newRow("in, left edge") << 0.0 << 10.0;
        QTest::newRow("in, right") << 590.0 << 2.0;
    }
    void viewportZoomKeepsThePointedWrite()
    {
        QFETCH(double, x);
        QFETCH(double, factor);
        TraceViewport v;
        // 1200 writes in 600 pixels give 0.5 pixel per write.
        v.fit(1200, 600);
        QCOMPARE(v.pixelsPerWrite(), 0.5);
        const double before = v.indexAt(x);
        // For x = 300 the pointer is on write 600. At four times the zoom a write is 2 pixels
        // wide, so the view must start at 600 - 300 / 2 = 450 to keep it there.
        v.zoomAt(x, factor);
        QCOMPARE(v.pixelsPerWrite(), 0.5 * factor);
        QVERIFY(std::abs(v.indexAt(x) - before) < 1e-9);
        // Never out past the whole command, never past the last write.
        v.zoomAt(x, 1e-6);
        QCOMPARE(v.pixelsPerWrite(), 0.5);
        QCOMPARE(v.firstWrite(), 0.0);
        v.zoomAt(x, 1e6);
        QCOMPARE(v.pixelsPerWrite(), TraceViewport::MaxPixelsPerWrite);
        // A scroll far past the end is cut back so that the last write stays in view at the right
        // edge.
        v.scrollBy(1e9);
        QCOMPARE(v.lastVisible(), size_t(1200));
        QVERIFY(v.xOf(1200) <= 600 + 1e-9);
    }

    void dotLayoutFitsAndDoesNotOverlap()
    {
        // The area runs from 10 to 186 across and from 20 to 78 down; these are the limits checked
        // below. The arguments of dot() are digit, column and row.
        const LedDisplayLayout l(10, 20, 176, 58);
        const DotPlace first = l.dot(0, 0, 0), next = l.dot(0, 1, 0), below = l.dot(0, 0, 1);
        QVERIFY(first.x - first.radius >= 10 && first.y - first.radius >= 20);
        const DotPlace last = l.dot(3, 4, 6);
        QVERIFY(last.x + last.radius <= 186 && last.y + last.radius <= 78);
        // Centres must be more than a diameter apart, or neighbouring dots would touch.
        QVERIFY(next.x - first.x > 2 * first.radius && below.y - first.y > 2 * first.radius);
        QVERIFY(l.dot(1, 0, 0).x - l.dot(0, 4, 0).x > 2 * (next.x - first.x)); // a gap between digits
        // The lowest intensity still has to be clearly visible, as level 0 means dim and not off.
        QVERIFY(litLevel(0) > 0.2 && litLevel(0) < litLevel(15) && litLevel(15) == 1.0);
    }

    void registerSummary()
    {
        VirtualBoardFixture f;
        busState().SpiDriverCount = 2;
        // 0xD3 is 0x80 + 0x53: the top bit inverts the character and the rest is 'S'. The low code
        // 0x05 below selects user character 5, and digits not written hold 00, user character 0.
        writeRegister(true, 1, ChipRegister::Digit0Plane0 + 2, 0xD3);
        writeRegister(true, 1, ChipRegister::Digit0Plane1, 0x05);
        writeRegister(true, 1, ChipRegister::Configuration,
                      ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink);
        writeRegister(true, 1, ChipRegister::DisplayTest, 1);
        // Font pointer, scan limit and intensity were not written, so the summary must show their
        // starting values.
        const std::string s = chipSummary(f.spiChip(1));
        for (const char *part : {"Plane 0: 00 user 0, 00 user 0, D3 inverted 'S', 00 user 0", "Plane 1: 05 user 5",
                                 "Configuration: 0D — normal operation, blink on, fast", "Display test: on",
                                 "Font pointer: 80", "Scan limit: 00 (digits 0-1)", "Intensity: 0 0 0 0"})
            QVERIFY2(s.find(part) != std::string::npos, part);
    }

    void recorderNotesLostWritesAndStaysBounded()
    {
        // Room for 8 samples. The loop records 20 without draining, so 12 are lost and 8 are left
        // to write.
        LogicTrace trace(8);
        trace.start(0);
        std::ostringstream unused;
        QTemporaryDir dir;
        const std::string path = dir.filePath("lost.vcd").toStdString();
        VcdRecorder r;
        QVERIFY(r.open(path, trace, {}, true));
        for (int i = 0; i < 20; ++i)
            trace.record(i * 1000, uint8_t(i & 1), true);
        // Losing samples is not an error: drain() still succeeds and the loss goes into the file
        // as a comment, so a reader can tell that there is a gap.
        QVERIFY(r.drain(trace));
        QCOMPARE(r.samplesLost(), uint64_t(12));
        QCOMPARE(r.samplesWritten(), uint64_t(8));
        // Recorded after the drain, so there is room and the total becomes 8 + 1 = 9. Times are
        // given in nanoseconds and the file counts microseconds, so 30'000 becomes 30. close() has
        // to write this sample itself, as drain() is not called again.
        trace.record(30'000, 0, true);
        QVERIFY(r.close(trace));
        QCOMPARE(r.samplesWritten(), uint64_t(9));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        QVERIFY(text.str().find("$comment 12 writes lost") != std::string::npos);
        QVERIFY(text.str().find("#31\n") != std::string::npos); // 30 us, then the closing line
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file and not in a
// header.
QTEST_MAIN(TestVirtualBench)
#include "test_virtual_bench.moc"
