// The Virtual Bench window and the logic under it: opening, status, displays, trace, recording.
#include "app/backend_editors.h"
#include "app/program_windows.h"
#include "core/bus/bus.h"
#include "core/capture/command_capture.h"
#include "core/capture/trace_annotation.h"
#include "core/chips/chip_image.h"
#include "core/chips/chip_summary.h"
#include "core/choices/saved_choices.h"
#include "core/fonts/font_upload.h"
#include "core/ports/linux_buses/backend.h"
#include "core/ports/port_access.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"
#include "support/file_size_limit.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/common/process_setup.h"
#include "ui/common/ui_fonts.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/hardware/usb_pin_table.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/column_flow_layout.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/led_display_layout.h"
#include "ui/virtual_bench/trace_view.h"
#include "ui/virtual_bench/trace_viewport.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPicture>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::function<std::shared_ptr<void>(FreshBus &)>)

namespace
{

// The kernel's list with parport0 at 0x378 when `kernelHasPort`, for the ppdev backend over the
// fake calls (backends()).
struct FakePorts {
    FakeKernelPorts proc;
    explicit FakePorts(bool kernelHasPort) : proc(kernelHasPort ? QStringList{"parport0=888\t1912"} : QStringList{}) {}
    PortBackendFactories backends() const { return fakePpdevBackends(proc.root(), "/dev-fake"); }
};

void writeRegister(Bus &bus, bool spi, int driver, uint8_t address, uint8_t data, bool global = false)
{
    bus.state().SpiSelected = spi;
    bus.WriteDriverRegister(bitText(address), bitText(data), int16_t(driver), global);
}

// Each write as its own command, as separate clicks would make them.
void writeAsCommand(Bus &bus, bool spi, int driver, uint8_t address, uint8_t data, bool global)
{
    writeRegister(bus, spi, driver, address, data, global);
    QCoreApplication::processEvents();
}

// The demonstration-like content: "S I" in plane 0, "P" in plane 1, blinking, on every chip.
void writeDemonstration(Bus &bus, bool spi, int chips)
{
    BusState &b = bus.state();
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
    writeAsCommand(bus, spi, 1, Reg::Configuration.address,
                   ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::BlinkReset, true);
}

std::string readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
// The bench alone, its capture tapped into the test's port access as the program's windows do.
struct TappedBench {
    PortAccess &access;
    VirtualBench bench;
    TappedBench(Bus &bus, VirtualBoard &board) : access(bus.access()), bench(board, bus)
    {
        access.addTap(&bench.capture());
    }
    ~TappedBench() { access.removeTap(&bench.capture()); }
};

// A port whose name is `name`, for the status line.
class NamedPort final : public PortBackend
{
public:
    explicit NamedPort(std::string name) : m_name(std::move(name)) {}
    void writeData(uint8_t) override {}
    bool readBlink() override { return true; }
    std::string describe() const override { return m_name; }

private:
    std::string m_name;
};

// What of `label` is cut off at its size, if anything: a word wider than its contents (the text
// as drawn), or lines below its bottom.
QString clippedPart(const QLabel *label)
{
    const QFontMetrics fm(label->font());
    const int inside = label->contentsRect().width() - 2 * label->margin();
    const auto *wrapped = qobject_cast<const WrappedLabel *>(label);
    const QString shown = wrapped ? wrapped->shownText() : label->text();
    for (const QString &word : shown.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > inside)
            return word;
    if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
        return QString("lines below %1 px").arg(label->height());
    return {};
}

// One wheel notch on `widget` at `x` (in its coordinates), half-way down.
void wheelAt(QWidget *widget, double x, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(x, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

bool hasLabel(const std::vector<TraceLabel> &labels, const std::string &text)
{
    for (const TraceLabel &l : labels)
        if (l.text == text)
            return true;
    return false;
}

} // namespace

class TestVirtualBench : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, unless a test renews it with fake backends
    std::unique_ptr<ProgramWindows> m_program;
    FormMain *m_panel = nullptr;
    QTemporaryDir m_settings;
    // The hardware choices the dialog saves: a file of this run, never the user's settings.
    SavedChoices m_store{m_settings.filePath("kld-testbench.conf").toStdString()};
    BackendEditors m_editors = standardBackendEditors();

    // Clicks "Hardware…" and returns the dialog it opens, once it is shown (null if none is).
    HardwareDialog *openHardwareDialog(VirtualBench &bench)
    {
        QTest::mouseClick(bench.cmdHardware, Qt::LeftButton);
        auto *dialog = bench.findChild<HardwareDialog *>();
        return dialog && QTest::qWaitFor([dialog] { return dialog->isVisible(); }) ? dialog : nullptr;
    }

    // The program's windows as main builds them, on the test's port access and `board`, shown
    // with the panel active.
    VirtualBench &startProgram(VirtualBoard &board)
    {
        m_program = std::make_unique<ProgramWindows>(bus(), board, &m_store);
        m_panel = &m_program->panel();
        showActivePanel(m_panel);
        m_program->show();
        QCoreApplication::processEvents();
        return m_program->bench();
    }

private slots:
    void initTestCase()
    {
        setUpProcess(); // the program's own: a write past a file-size limit fails instead of ending it
        registerFontSubstitutes();
    }

    // The bench goes beside the panel on the roomier side, narrowed rather than covering it; with
    // no room beside it, above or below it; where it must cover the panel, at its least width on
    // the side that covers least and never Exit or Blink Phase.
    void placementBesideThePanel_data()
    {
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("coversPanel");
        // The panel is 504 x 503 (its real size). The bench prefers 800 wide, is at least 340
        // wide, and is 450 high at 800, taller when narrower (its texts wrap), two thirds of
        // that at the least.
        QTest::newRow("wide screen: right of the panel")
            << QRect(100, 100, 504, 503) << QRect(0, 0, 2560, 1440) << QRect(612, 100, 800, 450) << false;
        QTest::newRow("panel at the right: on its left")
            << QRect(1900, 100, 504, 503) << QRect(0, 0, 2560, 1440) << QRect(1092, 100, 800, 450) << false;
        QTest::newRow("centred on 1920x1080: narrowed to the room on the right")
            << QRect(708, 288, 504, 503) << QRect(0, 0, 1920, 1080) << QRect(1220, 288, 700, 514) << false;
        QTest::newRow("centred on 1280x1024: narrowed, taller, moved up")
            << QRect(388, 260, 504, 503) << QRect(0, 0, 1280, 1024) << QRect(900, 77, 380, 947) << false;
        QTest::newRow("centred on 1366x768: as high as the screen")
            << QRect(431, 132, 504, 503) << QRect(0, 0, 1366, 768) << QRect(943, 0, 423, 768) << false;
        QTest::newRow("panel low on the screen: moved up to stay on it")
            << QRect(100, 900, 504, 503) << QRect(0, 0, 2560, 1200) << QRect(612, 750, 800, 450) << false;
        QTest::newRow("second screen to the right")
            << QRect(2000, 100, 504, 503) << QRect(1920, 0, 1920, 1080) << QRect(2512, 100, 800, 450) << false;
        QTest::newRow("portrait screen: below the panel")
            << QRect(288, 708, 504, 503) << QRect(0, 0, 1080, 1920) << QRect(280, 1219, 800, 450) << false;
        QTest::newRow("centred on 1024x768: over the register names, not Exit")
            << QRect(260, 132, 504, 503) << QRect(0, 0, 1024, 768) << QRect(0, 0, 340, 768) << true;
    }
    void placementBesideThePanel()
    {
        QFETCH(QRect, panel);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        QFETCH(bool, coversPanel);
        BenchSizes sizes;
        sizes.preferredWidth = 800;
        sizes.minimumWidth = 340;
        sizes.heightFor = [](int width) { return 360000 / width; };
        sizes.minimumHeightFor = [](int width) { return 240000 / width; };
        // Exit and Blink Phase, where the panel has them.
        const QList<QRect> keep = {QRect(panel.topLeft() + QPoint(432, 248), QSize(65, 25)),
                                   QRect(panel.topLeft() + QPoint(360, 192), QSize(137, 41))};
        const QRect at = benchPlacement(panel, screen, sizes, keep);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(at));
        QCOMPARE(at.intersects(panel), coversPanel);
        for (const QRect &k : keep)
            QVERIFY(!at.intersects(k));
    }

    void columnsForTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        // Cells 176 wide, 6 apart.
        QTest::newRow("two fit exactly") << 358 << 16 << 2;
        QTest::newRow("one pixel short of two") << 357 << 16 << 1;
        QTest::newRow("narrower than one cell") << 100 << 16 << 1;
        QTest::newRow("wide, few items") << 2000 << 3 << 3;
        QTest::newRow("no items") << 500 << 0 << 1;
    }
    void columnsForTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, items);
        QFETCH(int, columns);
        QCOMPARE(ColumnFlowLayout::columnsFor(width, 176, 6, items), columns);
    }

    void init()
    {
        startFreshForms();
        bus.renew();
        fakePpdev() = {};
    }
    void cleanup()
    {
        m_program.reset();
        m_panel = nullptr;
    }

    // --- the window and the program

    void opensWithoutFocusWhenSimulated()
    {
        bus.renew(fakePpdevBackends("/nonexistent-proc", "/nonexistent-dev"));
        const auto panelGoesFirst = qScopeGuard([this] { cleanup(); });
        fakePpdev().openErrno = ENOENT;
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(bench.isVisible());
        QCOMPARE(bench.windowTitle(), QString("Virtual Bench"));
        QVERIFY(bench.windowFlags() & Qt::Tool);
        QCOMPARE(QApplication::activeWindow(), m_panel);
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QCOMPARE(Forms::openCount(), 1); // not one of the program's windows
        const QString status = bench.lblPortStatus->text();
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
        bus.renew(ports.backends());
        const auto panelGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QTest::qWait(20);
        QVERIFY(!bench.isVisible());
        bench.showWithoutFocus();
        QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
    }

    // Esc in the bench hides the bench; only the panel's Esc (its Exit) ends the program.
    void escapeHidesTheBenchOnly()
    {
        FakePorts ports(true);
        bus.renew(ports.backends()); // a real port: the bench stays closed until the user opens it
        const auto panelGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(!bench.isVisible());
        // The user opens the bench, clicks into it, then presses Esc there.
        bench.show();
        bench.activateWindow();
        // (A tool window counts as active while its owner is, so wait for the real change.)
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        bench.spnChainLength->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!Forms::ending());
        QVERIFY(!bench.isVisible());
        QVERIFY(m_panel->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), m_panel);
        // With nothing focused in the bench, Esc still reaches it rather than the panel.
        bench.show();
        bench.activateWindow();
        // (A tool window counts as active while its owner is, so wait for the real change.)
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        if (QWidget *focused = bench.focusWidget())
            focused->clearFocus();
        QTest::keyClick(&bench, Qt::Key_Escape);
        QVERIFY(!Forms::ending());
        QVERIFY(!bench.isVisible());
        // The panel's own Esc is Exit.
        QTRY_COMPARE(QApplication::activeWindow(), m_panel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(Forms::ending());
    }

    // Record, Stop and Follow are Tab stops like the bench's other controls (the bench still
    // takes no focus when it opens by itself: opensWithoutFocusWhenSimulated).
    void recordingAndFollowTakeTheFocus()
    {
        FakePorts ports(true);
        bus.renew(ports.backends());
        const auto panelGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QTemporaryDir dir;
        QVERIFY(bench.startRecording(dir.filePath("tab.vcd"))); // so that Stop is enabled
        bench.show();
        bench.activateWindow();
        // (A tool window counts as active while its owner is, so wait for the real change.)
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        bench.spnChainLength->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget()->window() == &bench);
            reached.insert(QApplication::focusWidget());
        }
        QVERIFY(reached.contains(bench.chkFollowPanel));
        QVERIFY(reached.contains(bench.cmdStop));
        QTest::keyClick(bench.cmdStop, Qt::Key_Space);
        QVERIFY(!bench.isRecording());
        bench.cmdRecord->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), bench.cmdRecord);
    }

    // On the common small screens the bench's least size fits beside the centred panel, and at
    // that size nothing in it is cut off or drawn over anything else, the result of a
    // recording included.
    void leastSizeFitsBesideThePanel_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280x1024") << QSize(1280, 1024);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void leastSizeFitsBesideThePanel()
    {
        QFETCH(QSize, screen);
        VirtualBoardFixture f(bus());
        FormMain panel(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus(); // polished, with its real status text
        const QSize panelSize = panel.frameGeometry().size();
        QCOMPARE(panelSize, QSize(504, 503));
        const QRect panelAt(
            QPoint((screen.width() - panelSize.width()) / 2, (screen.height() - panelSize.height()) / 2), panelSize);
        const int leastWidth = bench.minimumSizeHint().width();
        QVERIFY2(leastWidth <= panelAt.left() - 8, qPrintable(QString::number(leastWidth)));
        QVERIFY2(bench.leastHeight(leastWidth) <= screen.height(),
                 qPrintable(QString::number(bench.leastHeight(leastWidth))));

        BenchSizes sizes;
        sizes.preferredWidth = bench.width();
        sizes.minimumWidth = leastWidth;
        sizes.heightFor = [&bench](int w) { return bench.naturalHeight(w); };
        sizes.minimumHeightFor = [&bench](int w) { return bench.leastHeight(w); };
        const QRect at = benchPlacement(panelAt, QRect(QPoint(0, 0), screen), sizes);
        QVERIFY(!at.intersects(panelAt));
        QVERIFY(QRect(QPoint(0, 0), screen).contains(at));

        // A recording's result, a long line, at the narrowest the window gets.
        QTemporaryDir dir;
        const QString path = dir.filePath("a-recording-with-a-rather-long-name-in-a-folder/of-its-own.vcd");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(bench.startRecording(path));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        bench.stopRecording();
        QVERIFY(bench.lblRecording->text().startsWith("Saved"));
        bench.resize(leastWidth, bench.leastHeight(leastWidth));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(bench.width(), leastWidth);
        saveScreenshot(&bench, QStringLiteral("virtual-bench-narrowest-%1").arg(QTest::currentDataTag()));

        // Nothing cut off at the right, in the window or among the displays.
        for (QWidget *w : bench.findChildren<QWidget *>()) {
            if (!w->isVisible() || w->isWindow())
                continue;
            const QRect in = QRect(w->mapTo(&bench, QPoint(0, 0)), w->size());
            QVERIFY2(in.right() < bench.width(),
                     qPrintable(w->objectName() + " ends at " + QString::number(in.right())));
        }
        auto *area = bench.findChild<QScrollArea *>("displayArea");
        QVERIFY(area->widget()->width() <= area->viewport()->width());
        for (bool spi : {true, false})
            for (int n = 1; n <= 2; ++n) {
                LedDisplay *d = bench.display(spi, n);
                const QPoint right = d->mapTo(area->viewport(), QPoint(d->width() - 1, 0));
                QVERIFY(right.x() < area->viewport()->width());
            }
        // The window's rows do not overlap: every wrapped text has the lines it needs.
        QList<QWidget *> rows{bench.lblPortStatus, area, bench.lblGlyphNote, bench.lblBlink, bench.traceView,
                              bench.lblRecording};
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(rows[i - 1]->geometry().bottom() < rows[i]->geometry().top(),
                     qPrintable(rows[i - 1]->objectName() + " runs into " + rows[i]->objectName()));
        QVERIFY(bench.lblRecording->height() >= bench.lblRecording->heightForWidth(bench.lblRecording->width()));
        QVERIFY(bench.lblRecording->geometry().bottom() < bench.height());
    }

    // A port refused at start (busy) is tried again by "Try again" and the status line says how
    // it went; refused once more, it says it is still failing, and the next try serves it.
    void busyPortServedAfterTryAgain_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::newRow("mended before the first try again") << 1;
        QTest::newRow("still busy at the first try again") << 2;
    }
    void busyPortServedAfterTryAgain()
    {
        QFETCH(int, refusals);
        RecordingPorts recording;
        recording.refusalsLeft = refusals;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        bus.renew(std::move(list));
        const auto programGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(bench.isVisible()); // no real port: the bench tells
        QString status = bench.lblPortStatus->text();
        QVERIFY2(
            status.contains(
                "Port 0x378: simulated — recording port: in use by another program — close it, then press Try again.")
                && status.contains("simulated port"),
            qPrintable(status));
        QVERIFY(bench.cmdTryAgain->isEnabled());
        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton);
        status = bench.lblPortStatus->text();
        if (refusals > 1) {
            QVERIFY2(status.contains("tried again, still failing: recording port: in use by another program"),
                     qPrintable(status));
            QVERIFY(bench.cmdTryAgain->isEnabled());
            QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton);
            status = bench.lblPortStatus->text();
        }
        QCOMPARE(status, QString("Port 0x378: tried again, now served by recording port."));
        QVERIFY(!bench.cmdTryAgain->isEnabled());
        QCOMPARE(int(recording.probed.size()), refusals + 1);
        // The panel's writes now reach that port, and the board as before.
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QCOMPARE(recording.log.size(), size_t(35 + 2));
        QCOMPARE(f.board.chainLatches(), uint64_t(1));
    }

    // A port lost while in use is told once (the bench opens) and the writes go on to the
    // simulated port; picking LPT1 again (already selected) tries it again.
    void lostPortRetriedFromThePortOption()
    {
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        bus.renew(std::move(list));
        int told = 0;
        bus().access().addFailureListener([&](const PortChoice &) { ++told; });
        const auto programGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(!bench.isVisible()); // a real port serves
        QCOMPARE(told, 0);

        recording.writesFail = true; // unplugged
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QTest::mouseClick(m_panel->cmdDigit1P0, Qt::LeftButton);
        QCOMPARE(told, 1);
        QTRY_VERIFY(bench.isVisible());
        QCOMPARE(f.board.chainLatches(), uint64_t(2)); // nothing lost on the way
        bench.refresh();
        QString status = bench.lblPortStatus->text();
        QVERIFY2(
            status.contains(
                "recording port: stopped answering (unplugged) — was it unplugged? Plug it in and press Try again.")
                && status.contains("simulated port"),
            qPrintable(status));

        recording.writesFail = false; // plugged in again
        QVERIFY(m_panel->optLPT1->isChecked());
        QTest::mouseClick(m_panel->optLPT1, Qt::LeftButton); // the option already selected
        QCOMPARE(recording.probed, (std::vector<int32_t>{888, 888}));
        QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: tried again, now served by recording port."));
        // LPT2 has not been used: nothing to try there; back on LPT1, the port is served.
        QTest::mouseClick(m_panel->optLPT2, Qt::LeftButton);
        QCOMPARE(bus().state().PortAddress, Lpt2Address);
        QTest::mouseClick(m_panel->optLPT1, Qt::LeftButton);
        QCOMPARE(bus().state().PortAddress, Lpt1Address);
        QCOMPARE(recording.probed.size(), size_t(2));
        const size_t before = recording.log.size();
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QCOMPARE(recording.log.size(), before + 37);
        QCOMPARE(told, 1);
    }

    // An SPI device refused beside an I²C bus that serves: the bench opens at start and tells it
    // for the KLD7140 under the bus that serves, in the words for its node (root's alone: the udev
    // rule and the spi group), with Try again; once mended, Try again serves both and the telling
    // is gone.
    void aBusNotServingBesideOneThatDoes()
    {
        FakeBusTree tree;
        tree.addSpi("spidev0.0");
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        FakeSpiDevice &spi = fakeLinuxBuses().spi["/dev/spidev0.0"];
        spi.openErrno = EACCES;
        spi.node = {true, "root", "root", 0600};
        fakeLinuxBuses().i2c["/dev/i2c-1"];
        bus.renew(fakeLinuxBusBackends(tree));
        bus().access().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                            "spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=none"});
        const auto programGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QTRY_VERIFY(bench.isVisible());
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        QVERIFY2(status.contains("\nKLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0: permission "
                                 "denied — only its owner may open it (root:root 0600). Install the bench's udev rule "
                                 "70-kld-testbench-buses.rules"),
                 qPrintable(status));
        QVERIFY(!status.contains("i2c group"));
        QVERIFY(bench.cmdTryAgain->isEnabled());
        setChips(bus(), false, 1);
        writeByteRegister(bus(), 0x0A, 0x0F, 1);
        QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-1"].transactions.size(), size_t(1));

        fakeLinuxBuses().spi["/dev/spidev0.0"].openErrno = 0;
        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton);
        bench.refresh();
        QVERIFY2(!bench.lblPortStatus->text().contains("KLD7140 (SPI)"), qPrintable(bench.lblPortStatus->text()));
        QVERIFY(!bench.cmdTryAgain->isEnabled());
        setChips(bus(), true, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(fakeLinuxBuses().spi["/dev/spidev0.0"].frames.size(), size_t(1));
    }

    // A chip that does not acknowledge on the kernel's I²C bus: the bench opens once, without a
    // message box, and its status line says which chip and how often, under the bus that still
    // serves; the same chip failing again only counts up, and says which BLINK the panel shows.
    void unansweredChipIsToldOnceInTheStatus()
    {
        FakeBusTree tree;
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        fakeLinuxBuses().i2c["/dev/i2c-1"].absent = {0x51};
        bus.renew(fakeLinuxBusBackends(tree));
        bus().access().select(Lpt1Address,
                              {LinuxBusFactory::Id, LinuxBusFactory::Device, "spi=none;i2c=/dev/i2c-1;blink=none"});
        const auto programGoesFirst = qScopeGuard([this] { cleanup(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(!bench.isVisible()); // the bus serves
        setChips(bus(), false, 4);
        writeByteRegister(bus(), 0x0A, 0x0F, 1, true);
        QTRY_VERIFY(bench.isVisible());
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        QVERIFY2(status.startsWith("Port 0x378: Linux buses: SPI none, I²C /dev/i2c-1, BLINK none.\n"
                                   "/dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address pins, "
                                   "power and wiring (1 write so far).\n"),
                 qPrintable(status));
        QVERIFY(status.contains("BLINK: no line chosen — the panel shows the virtual chips' BLINK."));
        QVERIFY(!bench.cmdTryAgain->isEnabled()); // nothing failed
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.board.busWrites() + f.board.unansweredBusWrites(), uint64_t(4)); // the virtual board saw all four
        QCoreApplication::processEvents(); // the taller status gets its height
        saveScreenshot(&bench, "virtual-bench-unanswered-chip");

        bench.hide();
        writeByteRegister(bus(), 0x0A, 0x0F, 1, true);
        QTest::qWait(20);
        QVERIFY(!bench.isVisible()); // told once
        bench.showWithoutFocus();
        bench.refresh();
        QVERIFY(bench.lblPortStatus->text().contains("(2 writes so far)"));
    }

    void f2Toggles()
    {
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(bench.isVisible());
        QTest::keyClick(m_panel, Qt::Key_F2);
        QVERIFY(!bench.isVisible());
        QCOMPARE(Forms::openCount(), 1);
        QTest::keyClick(m_panel, Qt::Key_F2);
        QVERIFY(bench.isVisible());
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QVERIFY(!Forms::ending()); // closing or opening it changes nothing else
    }

    void statusTellsReasonAndRemedy_data()
    {
        QTest::addColumn<bool>("kernelHasPort");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<unsigned long>("failRequest");
        QTest::addColumn<int>("failErrno");
        QTest::addColumn<int>("writeErrno");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("real port") << true << 0 << 0ul << 0 << 0 << QStringList{"0x378", "ppdev /dev-fake/parport0"};
        QTest::newRow("no port") << false << ENOENT << 0ul << 0 << 0
                                 << QStringList{"0x378", "simulated", "no parallel port"};
        QTest::newRow("no ppdev module") << true << ENOENT << 0ul << 0 << 0
                                         << QStringList{"0x378", "simulated", "modprobe ppdev"};
        QTest::newRow("permission denied") << true << EACCES << 0ul << 0 << 0
                                           << QStringList{"simulated", "permission denied", "lp group", "log in again"};
        QTest::newRow("held by lp") << true << 0 << (unsigned long)PPCLAIM << ENXIO << 0
                                    << QStringList{"simulated", "busy", "modprobe -r lp"};
        QTest::newRow("not a port") << true << 0 << (unsigned long)PPEXCL << ENOTTY << 0
                                    << QStringList{"simulated", "not a parallel port"};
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
        bus.renew(ports.backends());
        VirtualBoardFixture f(bus());
        fakePpdev().openErrno = openErrno;
        fakePpdev().failRequest = failRequest;
        fakePpdev().failErrno = failErrno;
        fakePpdev().writeErrno = writeErrno;
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: not used yet."));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        for (const QString &part : expected)
            QVERIFY2(status.contains(part, Qt::CaseInsensitive), qPrintable(status));
        // The status follows the panel's address.
        bus().state().PortAddress = Lpt2Address;
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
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
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        FormMain &p = *m_panel;
        // Two chips, the type and the current driver on the panel; normal operation, then 'S' in
        // digit 0 of plane 0, both written by the panel's buttons.
        p.hsbDrivers->setValue(2);
        (spi ? p.optKLD7140 : p.optKLD7141)->setChecked(true);
        p.hsbCurrentDriver->setValue(driver);
        p.optSset->setChecked(true);
        QTest::mouseClick(p.cmdConfig, Qt::LeftButton);
        p.hsbCurrentDriver->setValue(driver);
        p.txtHexDigit0->setText("53");
        QTest::mouseClick(p.cmdDigit0P0, Qt::LeftButton);
        QCoreApplication::processEvents();
        bench.refresh();
        LedDisplay *shown = bench.display(spi, driver);
        LedDisplay *other = bench.display(spi, 3 - driver);
        QCOMPARE(shown->name(), spi ? QString("SPI %1").arg(driver) : QString("I²C 0x5%1").arg(driver - 1));
        QCOMPARE(shown->image().digits[0].columns, characterColumns(f.board.chip(spi, driver), 'S'));
        QVERIFY(!other->image().digits[0].lit); // still in shutdown
        // Hovering shows the chip's registers.
        const QPoint inside(shown->width() / 2, shown->height() / 2);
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
        QVERIFY(lit > 8);
    }

    void displaysFollowTheBoardSizeOrThePanel()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.spnChainLength->value(), 2);
        QCOMPARE(bench.spnBusSize->value(), 2);
        QVERIFY(bench.display(true, 2)->isVisible() && !bench.display(true, 3)->isVisible());
        bench.spnChainLength->setValue(5);
        QCOMPARE(f.board.chainLength(), 5);
        QVERIFY(bench.display(true, 5)->isVisible() && !bench.display(true, 6)->isVisible());
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 7;
        bench.chkFollowPanel->setChecked(true);
        QCOMPARE(f.board.chainLength(), 7);
        QCOMPARE(f.board.busSize(), 7);
        QVERIFY(bench.display(false, 7)->isVisible() && !bench.display(false, 8)->isVisible());
        QVERIFY(!bench.spnBusSize->isEnabled());
        QVERIFY(bench.lblGlyphNote->text().contains("approximation"));
    }

    void blinkLevelAndPhase()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.lblBlink->text(), QString("BLINK line: High - Phase 0"));
        writeDemonstration(bus(), true, 2);
        f.advanceMs(600);
        bench.refresh();
        QCOMPARE(bench.lblBlink->text(), QString("BLINK line: Low - Phase 1"));
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, 0); // what the panel's monitor reads
    }

    // Where a real port serves, its BLINK input and the virtual chips' BLINK are two readings that
    // may differ: each is shown, named by its source. With the simulated port there is one; with a
    // real port that has no BLINK input (the Linux buses without a BLINK line) the panel reads the
    // virtual chips' BLINK, and the bench shows that one reading, named so, never a port level
    // nothing read.
    void blinkOfThePortAndOfTheVirtualChips_data()
    {
        // Serves LPT1 with a real port; what it returns keeps the fakes' files while the test runs.
        QTest::addColumn<std::function<std::shared_ptr<void>(FreshBus &)>>("serve");
        QTest::addColumn<int>("panelReads"); // BLINK (status bit 6) as the panel's monitor reads it
        QTest::addColumn<QString>("blink");
        QTest::addColumn<QString>("portBlink"); // empty: not shown
        QTest::newRow("a parallel port, its BLINK input held high")
            << std::function<std::shared_ptr<void>(FreshBus &)>([](FreshBus &bus) {
                   auto ports = std::make_shared<FakePorts>(true);
                   bus.renew(ports->backends());
                   fakePpdev().status = 0x78;
                   return ports;
               })
            << 0x40 << "The virtual chips' BLINK: Low - Phase 1"
            << "The port's BLINK input (what the panel shows): High - Phase 0";
        QTest::newRow("the Linux buses without a BLINK line")
            << std::function<std::shared_ptr<void>(FreshBus &)>([](FreshBus &bus) {
                   auto tree = std::make_shared<FakeBusTree>();
                   tree->addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
                   fakeLinuxBuses() = {};
                   fakeLinuxBuses().i2c["/dev/i2c-1"] = {};
                   bus.renew(fakeLinuxBusBackends(*tree));
                   bus().access().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                                       "spi=none;i2c=/dev/i2c-1;blink=none"});
                   return tree;
               })
            << 0 << "The virtual chips' BLINK (what the panel shows; the port has no BLINK input): Low - Phase 1"
            << "";
    }
    void blinkOfThePortAndOfTheVirtualChips()
    {
        QFETCH(std::function<std::shared_ptr<void>(FreshBus &)>, serve);
        QFETCH(int, panelReads);
        QFETCH(QString, blink);
        QFETCH(QString, portBlink);
        const std::shared_ptr<void> fakes = serve(bus);
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        writeDemonstration(bus(), true, 2);
        f.advanceMs(600);
        QVERIFY(bus().access().choice(Lpt1Address) && bus().access().choice(Lpt1Address)->real());
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, panelReads);
        bench.refresh();
        QCOMPARE(bench.lblBlink->text(), blink);
        QCOMPARE(bench.lblPortBlink->isVisible(), !portBlink.isEmpty());
        if (!portBlink.isEmpty())
            QCOMPARE(bench.lblPortBlink->text(), portBlink);
    }

    // However long a text the bench shows (a recording's file name, a device path or a backend's
    // name in the status line), the window keeps its width and its hints: the texts wrap, a word
    // too long for the width is shortened in its middle with the whole text in its tooltip, and
    // nothing is cut off. At 380 pixels, the width the bench has beside the panel on a 1280-pixel
    // screen.
    void longTextsKeepTheWidth_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("recording to a long file name") << "recording";
        QTest::newRow("recording saved") << "saved";
        QTest::newRow("recording that cannot start") << "refused";
        QTest::newRow("a saved device path of 250 characters") << "device";
        QTest::newRow("a backend with a long name") << "backend";
    }
    void longTextsKeepTheWidth()
    {
        QFETCH(QString, source);
        const QString fileName("measurement_2026-12-16_board3_chain16_intensity_sweep_run02.vcd");
        // A device in the shape ppdev takes, its folder's name long.
        const std::string devDir = "/dev-fake/" + std::string(240, 'p');
        const std::string device = devDir + "/parport0";
        const std::string backend = "USB FT232H " + std::string(240, 'A');
        fakePpdev().openErrno = ENOENT;
        bus.renew(fakePpdevBackends("/nonexistent-proc", devDir));
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        bench.resize(380, bench.height());
        QCoreApplication::processEvents();
        const int width = bench.width();
        const int leastWidth = bench.minimumSizeHint().width(), hintWidth = bench.sizeHint().width();
        QCOMPARE(width, 380);

        QTemporaryDir dir;
        QString longText = fileName;
        QLabel *label = bench.lblRecording;
        if (source == "recording" || source == "saved") {
            QVERIFY(bench.startRecording(dir.filePath(fileName)));
            if (source == "saved")
                bench.stopRecording();
        } else if (source == "refused") {
            QVERIFY(!bench.startRecording(dir.filePath("no-such-folder/" + fileName)));
            delete bench.findChild<QMessageBox *>("recordingFailed");
        } else {
            label = bench.lblPortStatus;
            if (source == "device") {
                bus().access().select(Lpt1Address, {"ppdev", device, {}});
                longText = QString::fromStdString(device);
            } else {
                bus().access().installBackend(Lpt1Address, std::make_unique<NamedPort>(backend));
                longText = QString::fromStdString(backend);
            }
            bench.refresh();
        }
        QCoreApplication::processEvents();
        QVERIFY2(label->text().contains(longText), qPrintable(label->text()));

        QCOMPARE(bench.width(), width);
        QVERIFY2(bench.minimumSizeHint().width() <= leastWidth,
                 qPrintable(QString("least width %1, was %2").arg(bench.minimumSizeHint().width()).arg(leastWidth)));
        QVERIFY2(bench.sizeHint().width() <= hintWidth,
                 qPrintable(QString("width hint %1, was %2").arg(bench.sizeHint().width()).arg(hintWidth)));
        for (const QLabel *l : bench.findChildren<QLabel *>())
            if (l->isVisible())
                QVERIFY2(clippedPart(l).isEmpty(), qPrintable(l->objectName() + ": " + clippedPart(l)));
        for (const QWidget *button : {bench.cmdTryAgain, bench.cmdHardware, bench.cmdStop})
            QVERIFY(bench.rect().contains(QRect(button->mapTo(&bench, QPoint(0, 0)), button->size())));
        // The whole text is in the tooltip.
        const QPoint inside(label->width() / 2, label->height() / 2);
        QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
        QApplication::sendEvent(label, &hover);
        QVERIFY2(QToolTip::text().contains(longText), qPrintable(QToolTip::text()));
        saveScreenshot(&bench, "virtual-bench-long-text-" + source);
        QToolTip::hideText();
    }

    void traceHoldsTheLastCommand_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<std::vector<std::string>>("expected");
        QTest::newRow("SPI frame, 2 chips, driver 2")
            << true << std::vector<std::string>{"SPI 2: 20 53", "SPI 1: 00 FF"};
        QTest::newRow("I2C transaction, 0x51")
            << false << std::vector<std::string>{"START", "0x51 W", "ACK", "reg 20", "data 53", "STOP"};
    }
    void traceHoldsTheLastCommand()
    {
        QFETCH(bool, spi);
        QFETCH(std::vector<std::string>, expected);
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 2;
        writeRegister(bus(), spi, 1, Reg::Intensity10.address, 0x11); // an earlier command
        QCoreApplication::processEvents();
        PortRecorder rec(bus());
        writeRegister(bus(), spi, 2, Reg::Digit0Plane0.address, 0x53);
        QCoreApplication::processEvents();
        bench.refresh();
        QCOMPARE(bench.traceView->values(), rec.values());
        for (const std::string &text : expected)
            QVERIFY2(hasLabel(bench.traceView->labels(), text), text.c_str());
        saveScreenshot(bench.traceView, spi ? "virtual-bench-trace-spi" : "virtual-bench-trace-i2c");
    }

    // The trace draws from per-column summaries: what one paint draws does not follow the number
    // of writes. The paint commands are recorded and their sizes compared for a register write
    // to 16 chips and the font upload to one chip and to 16 (515, 4,235 and 62,315 writes).
    // Zoomed in on the upload, its words can be read again.
    void traceDrawingDoesNotFollowTheWriteCount()
    {
        VirtualBoardFixture f(bus(), 16, 2);
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        TraceView &trace = *bench.traceView;
        const auto drawn = [&](int chips, bool upload) {
            bus().state().SpiSelected = true;
            bus().state().SpiDriverCount = int16_t(chips);
            if (upload)
                UploadFonts(bus(), Reg::UserFont.bits, bus().state().FontBits, 1, true);
            else
                writeRegister(bus(), true, 1, Reg::Intensity10.address, 0x0F);
            QCoreApplication::processEvents();
            bench.refresh();
            QPicture picture;
            trace.render(&picture);
            return picture.size();
        };
        const uint frame = drawn(16, false), smallUpload = drawn(1, true), largeUpload = drawn(16, true);
        QCOMPARE(trace.writeCount(), size_t(62'315));
        QVERIFY2(smallUpload <= 2 * frame && largeUpload <= 2 * frame,
                 qPrintable(QString("%1 / %2 / %3 bytes drawn").arg(frame).arg(smallUpload).arg(largeUpload)));

        // The first word of the upload, the font pointer's reset, from the left edge zoomed in.
        for (int notch = 0; notch < 40; ++notch)
            wheelAt(&trace, TraceView::NameWidth, 120);
        trace.repaint();
        const QFontMetrics fm(trace.font());
        bool readable = false;
        for (const TraceBox &b : trace.summary().boxes()) {
            const QString text = QString::fromStdString(trace.labels()[b.label].text);
            readable =
                readable || (b.count == 1 && text == "SPI 16: 05 80" && fm.horizontalAdvance(text) < b.x1 - b.x0);
        }
        QVERIFY(readable);
        saveScreenshot(&trace, "virtual-bench-trace-upload-zoomed-in");
    }

    // --- choosing the hardware

    // The dialog lists what can serve the address without opening any of it; the choice serves
    // the address at once, shows in the status line and is there again after a restart.
    void hardwareDialogChoosesAndRemembers()
    {
        FakeKernelPorts proc({"parport0=888\t1912"});
        FakeUsbDevices usb({"1-2=6010:0700:H2:Dual RS232-HS:ftdi_sio,ftdi_sio", "1-3=6001:0600:A5XK:FT232R USB UART:"});
        const auto backends = [&] {
            PortBackendFactories list = fakePpdevBackends(proc.root(), "/dev-fake");
            list.push_back(std::make_unique<UsbBitBangFactory>(fakeUsbDriver(), UsbBitBangSettings{usb.root()}));
            return list;
        };
        const auto panelGoesFirst = qScopeGuard([this] { cleanup(); });
        {
            bus.renew(backends());
            VirtualBoardFixture f(bus());
            VirtualBench &bench = startProgram(f.board);
            bench.showWithoutFocus();
            QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QString("Hardware for LPT1 (0x378)"));
            QStringList lines;
            for (int i = 0; i < dialog->lstHardware->count(); ++i)
                lines << dialog->lstHardware->item(i)->text();
            QCOMPARE(lines, (QStringList{"Automatic", "Parallel port parport0 (/dev-fake/parport0)",
                                         "USB FT2232H H2 channel A", "USB FT2232H H2 channel B",
                                         "USB FT232R/FT245R A5XK", "Simulated"}));
            QCOMPARE(dialog->lstHardware->currentRow(), 0); // automatic, as nothing was chosen
            QCOMPARE(fakeUsb().opened, 0);

            dialog->lstHardware->setCurrentRow(3);
            QVERIFY2(dialog->lblNote->text().contains("ftdi_sio driver — choosing it detaches that driver"),
                     qPrintable(dialog->lblNote->text()));
            auto *pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QVERIFY(pins && pins->table);
            QCOMPARE(pins->table->item(0, 0)->text(), QString("BDBUS0"));
            QCOMPARE(pins->table->item(0, 2)->text(), QString("SPI_CLK"));
            QCOMPARE(pins->table->item(5, 0)->text(), QString("BDBUS6"));
            QCOMPARE(pins->table->item(5, 3)->text(), QString("10"));
            QVERIFY(pins->findChild<QLabel *>("lblWiringNote")->text().contains("transistor stage"));
            QCoreApplication::processEvents();
            saveScreenshot(dialog, "hardware-dialog");
            dialog->lstHardware->setCurrentRow(4);
            pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QCOMPARE(pins->table->item(0, 0)->text(), QString("TXD (FT245R: D0)"));
            QCOMPARE(fakeUsb().opened, 0);

            dialog->lstHardware->setCurrentRow(3);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QCOMPARE(fakeUsb().opened, 1);
            QCOMPARE(fakeUsb().lastAddress.channel, 1);
            QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B."));
            writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
            QCOMPARE(fakeUsb().transfers.size(), size_t(1));
            // The adapter's family is remembered with it, for its name and pin table while unplugged.
            QCOMPARE(m_store.read(Lpt1Address).choice,
                     (PortSelection{UsbBitBangFactory::Id, "H2/B", "family=FT2232H"}));
            QVERIFY(m_store.read(Lpt2Address).choice.automatic());
            cleanup();
        }
        {
            // The next start: the saved choice serves LPT1 before anything is written.
            bus.renew(backends());
            restoreSavedChoices(bus().access(), m_store);
            VirtualBoardFixture f(bus());
            VirtualBench &bench = startProgram(f.board);
            QCOMPARE(fakeUsb().opened, 2);
            bench.showWithoutFocus();
            QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B."));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog);
            QCOMPARE(dialog->lstHardware->currentRow(), 3);
            dialog->lstHardware->setCurrentRow(0);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QVERIFY(bench.lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            QVERIFY(m_store.read(Lpt1Address).choice.automatic());
            cleanup();
        }
    }

    // A chosen adapter that is not plugged in stays the choice: the dialog shows it as not found
    // now, and OK keeps it.
    void dialogKeepsAChoiceNotFoundNow()
    {
        FakeUsbDevices usb;
        bus.renew(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.setHardwareChooser(&m_editors, nullptr);
        bench.showWithoutFocus();
        const PortSelection gone{UsbBitBangFactory::Id, "FT9GONE/A", {}};
        bus().access().select(Lpt1Address, gone);
        HardwareDialog *dialog = openHardwareDialog(bench);
        QVERIFY(dialog);
        QCOMPARE(dialog->lstHardware->currentItem()->text(), QString("USB adapter FT9GONE — not connected now"));
        QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(bus().access().selection(Lpt1Address), gone);
        QVERIFY2(bench.lblPortStatus->text().contains("FT9GONE: not found"), qPrintable(bench.lblPortStatus->text()));
    }

    // An adapter unplugged while in use: the status line says so and offers Try again, which
    // brings it back once it is plugged in again.
    void tryAgainReconnectsAnAdapter()
    {
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:Single RS232-HS:"});
        bus.renew(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        bus().access().select(Lpt1Address, {UsbBitBangFactory::Id, "FT1ABC/A", {}});
        bench.refresh();
        QVERIFY(!bench.cmdTryAgain->isEnabled());
        fakeUsb().unplugged = true;
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        bench.refresh();
        const QString status = bench.lblPortStatus->text();
        QVERIFY2(status.startsWith("Port 0x378: simulated — USB adapter FT232H FT1ABC: unplugged — plug it in again")
                     && status.contains("Try again"),
                 qPrintable(status));
        QVERIFY(bench.cmdTryAgain->isEnabled());
        QCOMPARE(f.spiChip(1).digitCode(0, 0), uint8_t('S')); // the virtual chips still take every write

        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton); // still unplugged: told again, nothing hangs
        QVERIFY(bench.lblPortStatus->text().contains("simulated"));
        fakeUsb().unplugged = false;
        QTest::mouseClick(bench.cmdTryAgain, Qt::LeftButton);
        QCOMPARE(bench.lblPortStatus->text(), QString("Port 0x378: tried again, now served by USB FT232H FT1ABC."));
        QVERIFY(!bench.cmdTryAgain->isEnabled());
    }

    void recordedVcdOfOneFrame()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        QTemporaryDir dir;
        const QString path = dir.filePath("frame.vcd");
        bus().state().SpiDriverCount = 2;
        QVERIFY(bench.startRecording(path));
        QVERIFY(!bench.cmdRecord->isEnabled() && bench.cmdStop->isEnabled());
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53); // 2 words, 67 writes
        QTest::mouseClick(bench.cmdStop, Qt::LeftButton);
        QVERIFY(!bench.isRecording());
        const std::string vcd = readFile(path);
        for (const char *line :
             {"$timescale 1 us $end", "$var wire 1 a SPI_CLK $end", "$var wire 1 b SPI_CS $end",
              "$var wire 1 c SPI_DIN $end", "$var wire 1 d I2C_SCL $end", "$var wire 1 e I2C_SDA $end",
              "$var wire 1 f BLINK $end", "$enddefinitions $end", "\nSummary: 67 port writes, 0 lost;"})
            QVERIFY2(vcd.find(line) != std::string::npos, line);
        // Idle at 0; one rising clock per bit of the two words; chip select falls and rises once.
        const std::string changes = vcd.substr(vcd.find("$enddefinitions $end\n"));
        auto count = [&](const std::string &s) {
            size_t n = 0;
            for (size_t at = changes.find("\n" + s + "\n"); at != std::string::npos;
                 at = changes.find("\n" + s + "\n", at + 1))
                ++n;
            return n;
        };
        QCOMPARE(count("1a"), size_t(32));
        QCOMPARE(count("0b"), size_t(1));
        QCOMPARE(count("1b"), size_t(2)); // its idle level at 0 and the rise
        QVERIFY(vcd.find("$enddefinitions $end\n#0\n0a\n1b\n0c\n1d\n1e\n1f\n#2\n0b\n") != std::string::npos);
        // Nothing but times and changes after the definitions: no keyword, no comment.
        QCOMPARE(changes.find('$', std::strlen("$enddefinitions $end\n")), std::string::npos);
        QVERIFY2(bench.lblRecording->text().startsWith("Saved 67 writes (0.0 s, "),
                 qPrintable(bench.lblRecording->text()));
        QVERIFY(bench.lblRecording->text().endsWith(" to " + path));
    }

    void recordingOnTheBenchKeepsEveryWriteAndShowsItsExtent()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        bus().state().SpiDriverCount = 2;
        QTemporaryDir dir;
        const QString path = dir.filePath("stream.vcd");
        PortRecorder rec(bus());
        QVERIFY(bench.startRecording(path));
        // As the test stream sends: one No-Op frame per pass of the event loop.
        constexpr int kPasses = 5000;
        for (int pass = 0; pass < kPasses; ++pass) {
            bus().WriteDriverRegister("00000000", "11111111", 1, false);
            QCoreApplication::processEvents();
        }
        const size_t writes = rec.writes.size();
        QCOMPARE(writes, size_t(kPasses) * 67); // two words and the chip-select pulse per frame
        // While it runs the window shows how long the recording is and how big its file.
        f.advanceMs(3'000);
        bench.refresh();
        const QRegularExpression running("^Recording to " + QRegularExpression::escape(path)
                                         + ": 3\\.0 s, [0-9.]+ (bytes|KiB|MiB), " + QString::number(writes)
                                         + " writes$");
        QVERIFY2(running.match(bench.lblRecording->text()).hasMatch(), qPrintable(bench.lblRecording->text()));
        f.advanceMs(62'000);
        bench.refresh();
        QVERIFY2(bench.lblRecording->text().contains(": 1 min 05 s, "), qPrintable(bench.lblRecording->text()));

        QTest::mouseClick(bench.cmdStop, Qt::LeftButton);
        const QString size = QLocale::c().formattedDataSize(QFileInfo(path).size(), 1);
        QCOMPARE(bench.lblRecording->text(),
                 QStringLiteral("Saved %1 writes (1 min 05 s, %2) to %3").arg(writes).arg(size, path));
        // Every write is in the file: with the clock standing still during the stream, write k sits
        // at time k and the closing line one after the last.
        const std::string vcd = readFile(path);
        QVERIFY(vcd.find("\nSummary: " + std::to_string(writes) + " port writes, 0 lost;") != std::string::npos);
        QVERIFY(vcd.ends_with("\n#" + std::to_string(writes + 1) + "\n"));
    }

    void recordDialogAsksAboutTheNameItWrites_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists"); // bench.vcd is there already
        QTest::addColumn<int>("answer"); // to the question, if asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("records");
        QTest::newRow("new name without suffix") << "bench" << false << int(QMessageBox::No) << false << true;
        QTest::newRow("existing name without suffix, keep it")
            << "bench" << true << int(QMessageBox::No) << true << false;
        QTest::newRow("existing name without suffix, replace it")
            << "bench" << true << int(QMessageBox::Yes) << true << true;
        QTest::newRow("existing name with suffix, keep it")
            << "bench.vcd" << true << int(QMessageBox::No) << true << false;
    }
    void recordDialogAsksAboutTheNameItWrites()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, records);
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        const QString target = dir.filePath("bench.vcd");
        if (exists) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier recording");
        }
        QTest::mouseClick(bench.cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText(typed);
        QString question;
        QTimer::singleShot(0, &bench, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::StandardButton(answer))->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return); // Save
        QCoreApplication::processEvents();
        QCOMPARE(!question.isEmpty(), asked);
        if (asked)
            QVERIFY2(question.startsWith("bench.vcd already exists"), qPrintable(question));
        QCOMPARE(bench.isRecording(), records);
        if (bench.findChild<QFileDialog *>("recordDialog"))
            dialog->reject(); // still open after "No", as the user would find it
        bench.stopRecording();
        const std::string content = readFile(target);
        QCOMPARE(content == "an earlier recording", exists && !records);
        QCOMPARE(content.starts_with("$version"), records);
        QVERIFY(!QFileInfo::exists(dir.filePath(typed)) || typed.endsWith(".vcd")); // never the name as typed
    }

    // What is typed in the name field is the one name recorded to: a double quote in it does not
    // make it a list of names, and nothing in it is for a shell.
    void recordDialogTakesTheNameAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("earlier"); // a file there before, holding an earlier recording
        QTest::newRow("a quote inside") << "a\"q.vcd"
                                        << "a\"q.vcd"
                                        << "q.vcd";
        QTest::newRow("spaces, shell characters, a quote") << "a b $(echo x) \u00fc;'\".vcd"
                                                           << "a b $(echo x) \u00fc;'\".vcd"
                                                           << ".vcd";
        QTest::newRow("quoted, without suffix") << "\"quoted\""
                                                << "\"quoted\".vcd"
                                                << "quoted.vcd";
        QTest::newRow("what looks like two quoted names") << "\"a\" \"b\".vcd"
                                                          << "\"a\" \"b\".vcd"
                                                          << "a";
        QTest::newRow("a folder, then a quote") << "sub/a\"q.vcd"
                                                << "sub/a\"q.vcd"
                                                << "sub/q.vcd";
        QTest::newRow("a quote, the file there already") << "a\"q"
                                                         << "a\"q.vcd"
                                                         << "a\"q.vcd";
    }
    void recordDialogTakesTheNameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, earlier);
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        {
            QFile old(dir.filePath(earlier));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier recording");
        }
        QTest::mouseClick(bench.cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        // Typed key by key into the focused field, as the user would.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->clear();
        for (const QChar c : typed) {
            if (c.unicode() < 0x80)
                QTest::keyClick(name, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        QCOMPARE(name->text(), typed);
        QString question;
        QTimer::singleShot(0, &bench, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return); // Save
        QCoreApplication::processEvents();
        QCOMPARE(question.isEmpty(), earlier != written);
        if (!question.isEmpty())
            QCOMPARE(question, written + " already exists.\nDo you want to replace it?");
        QVERIFY(bench.isRecording());
        const QString recording = bench.lblRecording->text();
        QVERIFY2(recording.startsWith("Recording to " + dir.filePath(written) + ": "), qPrintable(recording));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        bench.stopRecording();
        QVERIFY(readFile(dir.filePath(written)).starts_with("$version"));
        if (earlier != written)
            QCOMPARE(readFile(dir.filePath(earlier)), std::string("an earlier recording"));
        QStringList names;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            names << QDir(dir.path()).relativeFilePath(it.next());
        QStringList expected{written, earlier};
        expected.removeDuplicates();
        names.sort();
        expected.sort();
        QCOMPARE(names, expected); // nothing recorded anywhere else
    }

    // A folder's name typed, quote and all, opens that folder, as any folder's name does.
    void recordDialogEntersAFolderNamedWithAQuote()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("d\"x"));
        QTest::mouseClick(bench.cmdRecord, Qt::LeftButton);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText("d\"x");
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), QDir(dir.filePath("d\"x")).absolutePath());
        QVERIFY(name->text().isEmpty());
        QVERIFY(!bench.isRecording());
        dialog->reject();
    }

    void recordingThatCannotStartSaysSo_data()
    {
        QTest::addColumn<QString>("path"); // TEMP: a fresh temporary folder
        QTest::addColumn<qint64>("sizeLimit"); // on the files this process writes; 0: none
        QTest::addColumn<QString>("reason");
        QTest::newRow("a device") << "/dev/full" << qint64(0) << "Not a regular file (a character device)";
        QTest::newRow("a named pipe, no reader") << "TEMP/pipe" << qint64(0) << "Not a regular file (a named pipe)";
        QTest::newRow("a named pipe, a reader")
            << "TEMP/pipe+reader" << qint64(0) << "Not a regular file (a named pipe)";
        QTest::newRow("no such folder") << "/nonexistent-dir/x.vcd" << qint64(0) << "No such file or directory";
        QTest::newRow("a folder") << "TEMP" << qint64(0) << "Not a regular file (a directory)";
        QTest::newRow("no room for the header") << "TEMP/new.vcd" << qint64(100) << "File too large";
    }
    void recordingThatCannotStartSaysSo()
    {
        QFETCH(QString, path);
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        path.replace("TEMP", dir.path());
        // A pipe must neither block the window (no reader) nor be written into (a reader waits).
        const bool reader = path.endsWith("+reader");
        path.remove("+reader");
        int readEnd = -1;
        if (path.endsWith("/pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (reader)
                readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        }
        auto closeReader = qScopeGuard([&] {
            if (readEnd >= 0)
                ::close(readEnd);
        });
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(sizeLimit);
            QVERIFY(!bench.startRecording(path));
        }
        QVERIFY(!bench.isRecording() && !f.board.isRecording());
        QCOMPARE(bench.lblRecording->text(), "Could not start recording: " + path + ": " + reason + ".");
        auto *box = bench.findChild<QMessageBox *>("recordingFailed");
        QVERIFY(box);
        QCOMPARE(box->text(), bench.lblRecording->text());
        QVERIFY(bench.cmdRecord->isEnabled() && !bench.cmdStop->isEnabled());
        // Nothing is left behind: a file the recording created for itself goes again.
        QVERIFY(QFileInfo(path).isDir() || path == "/dev/full" || path.endsWith("/pipe") || !QFileInfo::exists(path));
        if (readEnd >= 0) {
            char byte;
            QCOMPARE(::read(readEnd, &byte, 1), ssize_t(0)); // nothing was written into the pipe
        }
    }

    // A full disk part-way: the message counts the writes the file holds in full (every line change
    // each made), as read back from the file. With the clock standing still write k is at time k, so
    // the last whole piece of the file (a time line and its changes) names the last write held.
    void recordingThatFailsSaysWhyAndWhatItKept_data()
    {
        QTest::addColumn<bool>("atStop");
        QTest::addColumn<bool>("spi");
        QTest::newRow("KLD7140, noticed while recording") << false << true;
        QTest::newRow("KLD7140, noticed at Stop") << true << true;
        QTest::newRow("KLD7141, noticed while recording") << false << false;
        QTest::newRow("KLD7141, noticed at Stop") << true << false;
    }
    void recordingThatFailsSaysWhyAndWhatItKept()
    {
        QFETCH(bool, atStop);
        QFETCH(bool, spi);
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 2;
        const auto writeAll = [this, spi] {
            for (int i = 0; i < 300; ++i)
                writeRegister(bus(), spi, 1 + i % 2, Reg::Digit0Plane0.address, uint8_t(i));
        };
        QTemporaryDir dir;
        const QString path = dir.filePath("big.vcd"), whole = dir.filePath("whole.vcd");
        { // the same writes recorded on a disk with room, to compare with
            VirtualBoardFixture f(bus());
            VirtualBench bench(f.board, bus());
            QVERIFY(bench.startRecording(whole));
            writeAll();
            bench.stopRecording();
        }
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        constexpr qint64 kLimit = 4096;
        {
            // A file-size limit stands in for a disk that fills up: the header fits, the writes do not.
            const FileSizeLimit limit(kLimit);
            QVERIFY(bench.startRecording(path));
            writeAll();
            if (atStop)
                QTest::mouseClick(bench.cmdStop, Qt::LeftButton);
            else // the recorder's thread meets the limit on its own time; the window's timer notices
                QTRY_VERIFY_WITH_TIMEOUT((bench.refresh(), !bench.isRecording()), 20'000);
        }
        QVERIFY(!bench.isRecording() && !f.board.isRecording());
        const QString text = bench.lblRecording->text();
        const QRegularExpression told("^Recording stopped: " + QRegularExpression::escape(path) + ": "
                                      + QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(EFBIG)))
                                      + "\\. The file holds the first ([0-9]+) writes in full \\(0\\.0 s, [0-9.]+ "
                                        "(bytes|KiB)\\)\\.$");
        const QRegularExpressionMatch match = told.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QVERIFY(bench.findChild<QMessageBox *>("recordingFailed"));
        QVERIFY(bench.cmdRecord->isEnabled() && !bench.cmdStop->isEnabled());
        // The file keeps what reached it, and its header says the recording did not finish.
        const std::string cut = readFile(path), full = readFile(whole);
        QCOMPARE(qint64(cut.size()), kLimit);
        QVERIFY(cut.find("\nSummary: not written") != std::string::npos);
        const size_t body = full.find("$enddefinitions $end\n") + 21;
        QVERIFY(cut.size() > body && full.size() > cut.size());
        QCOMPARE(cut.substr(body), full.substr(body, cut.size() - body));
        int64_t held = -1; // the time of the last piece whole in the cut file
        for (size_t at = body; at < full.size();) {
            const size_t next = std::min(full.find('#', at + 1), full.size());
            if (next > cut.size())
                break;
            held = std::stoll(full.substr(at + 1, full.find('\n', at) - at - 1));
            at = next;
        }
        QVERIFY(held > 0);
        QCOMPARE(match.captured(1).toLongLong(), held);
    }

    void demonstrationScreenshots()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        writeDemonstration(bus(), false, 2);
        writeDemonstration(bus(), true, 2);
        QCoreApplication::processEvents();
        bench.refresh();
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
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 2;
        writeRegister(bus(), true, 1, Reg::DisplayTest.address, 1);
        writeRegister(bus(), false, 1, Reg::Configuration.address, ConfigBit::Normal);
        writeRegister(bus(), false, 1, Reg::Digit0Plane0.address, 0x80 | 'S');
        writeRegister(bus(), false, 1, Reg::digit(0, 2).address, 'X');
        writeRegister(bus(), false, 2, Reg::Configuration.address, ConfigBit::Normal);
        writeRegister(bus(), false, 2, Reg::ScanLimit.address, 1);
        writeRegister(bus(), false, 2, Reg::Intensity10.address, 0xF0);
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
        PortRecorder rec(bus());
        writeRegister(bus(), true, 1, 0x20, 0x53);
        std::vector<uint8_t> v = rec.values();
        v.resize(v.size() - 2 - 10); // drop the last five bits and the latch
        const std::vector<TraceLabel> labels = annotateCommand(v.data(), v.size(), 0x02);
        QCOMPARE(labels.size(), size_t(1));
        QCOMPARE(labels[0].text, std::string("11 bits"));
        QCOMPARE(labels[0].first, size_t(2)); // the first rising clock
        // Garbage: no labels, no crash.
        std::vector<uint8_t> noise(500);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 37 % 32);
        const std::vector<TraceLabel> some = annotateCommand(noise.data(), noise.size(), 0);
        for (const TraceLabel &l : some)
            QVERIFY(l.first <= l.last && l.last < noise.size());
    }

    void captureIsBoundedAndGroupsByCommand()
    {
        CommandCapture c(4);
        for (uint8_t v : {1, 2, 3, 4, 5, 6})
            c.feed(v);
        QCOMPARE(c.size(), size_t(4));
        QCOMPARE(c.overflow(), uint64_t(2));
        QCOMPARE(c.before(), uint8_t(0x02));
        QCOMPARE(c.commandCount(), uint64_t(1));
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
        v.fit(1200, 600);
        QCOMPARE(v.pixelsPerWrite(), 0.5);
        const double before = v.indexAt(x);
        v.zoomAt(x, factor);
        QCOMPARE(v.pixelsPerWrite(), 0.5 * factor);
        QVERIFY(std::abs(v.indexAt(x) - before) < 1e-9);
        // Never out past the whole command, never past the last write.
        v.zoomAt(x, 1e-6);
        QCOMPARE(v.pixelsPerWrite(), 0.5);
        QCOMPARE(v.firstWrite(), 0.0);
        v.zoomAt(x, 1e6);
        QCOMPARE(v.pixelsPerWrite(), TraceViewport::MaxPixelsPerWrite);
        v.scrollBy(1e9);
        QCOMPARE(v.lastVisible(), size_t(1200));
        QVERIFY(v.xOf(1200) <= 600 + 1e-9);
    }

    void dotLayoutFitsAndDoesNotOverlap()
    {
        const LedDisplayLayout l(10, 20, 176, 58);
        const DotPlace first = l.dot(0, 0, 0), next = l.dot(0, 1, 0), below = l.dot(0, 0, 1);
        QVERIFY(first.x - first.radius >= 10 && first.y - first.radius >= 20);
        const DotPlace last = l.dot(3, 4, 6);
        QVERIFY(last.x + last.radius <= 186 && last.y + last.radius <= 78);
        QVERIFY(next.x - first.x > 2 * first.radius && below.y - first.y > 2 * first.radius);
        QVERIFY(l.dot(1, 0, 0).x - l.dot(0, 4, 0).x > 2 * (next.x - first.x)); // a gap between digits
        QVERIFY(litLevel(0) > 0.2 && litLevel(0) < litLevel(15) && litLevel(15) == 1.0);
    }

    void registerSummary()
    {
        VirtualBoardFixture f(bus());
        bus().state().SpiDriverCount = 2;
        writeRegister(bus(), true, 1, Reg::digit(0, 2).address, 0xD3);
        writeRegister(bus(), true, 1, Reg::Digit0Plane1.address, 0x05);
        writeRegister(bus(), true, 1, Reg::Configuration.address,
                      ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink);
        writeRegister(bus(), true, 1, Reg::DisplayTest.address, 1);
        const std::string s = chipSummary(f.spiChip(1));
        for (const char *part : {"Plane 0: 00 user 0, 00 user 0, D3 inverted 'S', 00 user 0", "Plane 1: 05 user 5",
                                 "Configuration: 0D — normal operation, blink on, fast", "Display test: on",
                                 "Font pointer: 80", "Scan limit: 00 (digits 0-1)", "Intensity: 0 0 0 0"})
            QVERIFY2(s.find(part) != std::string::npos, part);
    }
};

int runVirtualBenchTests(int argc, char **argv)
{
    TestVirtualBench tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_virtual_bench.moc"
