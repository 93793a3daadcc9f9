// The Virtual Bench as a window: opening without focus, Esc and F2, the keyboard, where it goes and how it fits.
#include "bench_suite.h"

#include "core/chips/chip_image.h"
#include "core/ports/linux_buses/backend.h"
#include "core/ports/port_access.h"
#include "core/registers/register_map.h"
#include "support/capture_fixture.h"
#include "support/fake_linux_buses.h"
#include "support/gui_helpers.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/bench_replay.h"
#include "ui/virtual_bench/blink_readings.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/port_status_strip.h"
#include "ui/virtual_bench/replay_mapping_dialog.h"
#include "ui/virtual_bench/scroll_pane.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cerrno>

namespace
{
// Stands in for a window manager that shows a window asked to show without activation (as X11
// window managers do) without activating it: the activation the offscreen platform makes at its
// show never reaches the window, and the window active before keeps the focus.
class ShowsWithoutActivating : public QObject
{
public:
    explicit ShowsWithoutActivating(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    ~ShowsWithoutActivating() override { m_window->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_window->testAttribute(Qt::WA_ShowWithoutActivating)) {
            m_before = QApplication::activeWindow();
            m_showing = true;
        } else if (event->type() == QEvent::WindowActivate && m_showing) {
            m_showing = false;
            if (m_before && m_before != m_window)
                m_before->activateWindow();
            return true;
        }
        return false;
    }

private:
    QWidget *m_window;
    QPointer<QWidget> m_before;
    bool m_showing = false;
};

// Stands in for a window manager that never gives the focus back to a tool window: when a window
// opened from one closes, the focus goes to the tool window's owner (as openbox does).
class FallsBackToTheOwner : public QObject
{
public:
    explicit FallsBackToTheOwner(QWidget *owner) : m_owner(owner) { qApp->installEventFilter(this); }
    ~FallsBackToTheOwner() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Hide || !w || !w->isWindow() || w == m_owner)
            return false;
        // The tool window itself, and popups and tooltips, the window manager never focused.
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip)
            return false;
        QWidget *top = w;
        while (top->parentWidget())
            top = top->parentWidget()->window();
        if (top == m_owner)
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner] { owner->activateWindow(); }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_owner;
};

// The first two visible controls that overlap in `window`, among the children of each widget laid
// out in it (the insides of scroll bars and spin boxes aside); empty when none do.
QString overlapIn(QWidget *window)
{
    QList<QWidget *> containers{window};
    containers += window->findChildren<QWidget *>();
    for (QWidget *container : containers) {
        if (qobject_cast<QAbstractSpinBox *>(container) || qobject_cast<QScrollBar *>(container)
            || qobject_cast<QAbstractScrollArea *>(container))
            continue;
        QList<QWidget *> shown;
        for (QObject *child : container->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisible() && !w->isWindow())
                shown.append(w);
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    return shown[i]->objectName() + " (" + shown[i]->metaObject()->className() + ") overlaps "
                           + shown[j]->objectName() + " (" + shown[j]->metaObject()->className() + ") in "
                           + container->objectName();
    }
    return {};
}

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
} // namespace

class TestBenchWindow : public BenchSuite
{
    Q_OBJECT

private slots:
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

    void opensWithoutFocusWhenSimulated()
    {
        bus.renew(fakePpdevBackends("/nonexistent-proc", "/nonexistent-dev"));
        fakePpdev().openErrno = ENOENT;
        VirtualBench &bench = startProgram();
        QVERIFY(bench.isVisible());
        QCOMPARE(bench.windowTitle(), QString("Virtual Bench"));
        QVERIFY(bench.windowFlags() & Qt::Tool);
        // (This platform activates a window it shows: the bench hands the focus back at once.)
        QTRY_COMPARE(QApplication::activeWindow(), m_panel);
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QCOMPARE(Forms::openCount(), 1); // not one of the program's windows
        const QString status = bench.portStatus->lblPortStatus->text();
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
        VirtualBench &bench = startProgram();
        QTest::qWait(20);
        QVERIFY(!bench.isVisible());
        bench.showWithoutFocus();
        QVERIFY(bench.portStatus->lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
    }

    // Esc in the bench hides the bench; only the panel's Esc (its Exit) ends the program.
    void escapeHidesTheBenchOnly()
    {
        FakePorts ports(true);
        bus.renew(ports.backends()); // a real port: the bench stays closed until the user opens it
        VirtualBench &bench = startProgram();
        QVERIFY(!bench.isVisible());
        // The user opens the bench, clicks into it, then presses Esc there.
        bench.show();
        bench.activateWindow();
        // (A tool window counts as active while its owner is, so wait for the real change.)
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        bench.displays->spnChainLength->setFocus();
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

    void f2Toggles()
    {
        VirtualBench &bench = startProgram();
        QVERIFY(bench.isVisible());
        QTest::keyClick(m_panel, Qt::Key_F2);
        QVERIFY(!bench.isVisible());
        QCOMPARE(Forms::openCount(), 1);
        QTest::keyClick(m_panel, Qt::Key_F2);
        QVERIFY(bench.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), m_panel);
        QCOMPARE(QApplication::focusWidget(), m_panel->cmdExit);
        QVERIFY(!Forms::ending()); // closing or opening it changes nothing else
    }

    // The user's own click into the bench keeps the focus there, however soon after F2 showed it,
    // and whether the window system tells of the activation before the click or after: the Esc
    // that follows hides the bench and never reaches the panel's Exit. The window system here
    // shows the bench without activating it, as X11 window managers do.
    void escapeRightAfterF2HidesTheBench_data()
    {
        QTest::addColumn<int>("afterMs"); // from F2 to the click
        QTest::addColumn<int>("order"); // of the activation, the hand-back it brings, and the click
        const char *orders[] = {"activated, then the click at once", "the click, then activated",
                                "activated, handed back, then the click"};
        for (int ms : {0, 100, 250, 500})
            for (int order = 0; order < 3; ++order)
                QTest::addRow("%d ms, %s", ms, orders[order]) << ms << order;
    }
    void escapeRightAfterF2HidesTheBench()
    {
        QFETCH(int, afterMs);
        QFETCH(int, order);
        FakePorts ports(true);
        bus.renew(ports.backends()); // a real port: the bench opens only when the user asks
        VirtualBench &bench = startProgram();
        QVERIFY(!bench.isVisible());
        const ShowsWithoutActivating windowManager(&bench);
        QTest::keyClick(m_panel, Qt::Key_F2);
        QVERIFY(bench.isVisible());
        QTest::qWait(afterMs);
        QCOMPARE(QApplication::activeWindow(), m_panel);
        // The click into the bench: the window system activates the window it lands in.
        QSpinBox *clicked = bench.displays->spnChainLength;
        bench.activateWindow();
        if (order == 0) {
            // As X11 delivers them, the click a moment after the activation it brought: the bench
            // still has the focus when it arrives.
            QCoreApplication::processEvents();
            QCOMPARE(QApplication::activeWindow(), &bench);
        } else if (order == 2) {
            // A click slow to arrive: the activation was taken for the platform's and handed back.
            QTRY_COMPARE(QApplication::activeWindow(), m_panel);
        }
        QTest::mouseClick(clicked, Qt::LeftButton);
        QCoreApplication::processEvents();
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        QTest::qWait(50); // nothing hands the focus back afterwards
        QCOMPARE(QApplication::activeWindow(), &bench);
        QCOMPARE(QApplication::focusWidget(), clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!Forms::ending());
        QVERIFY(!bench.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), m_panel);
    }

    // A dialog the bench opens gives the focus back to the bench when it closes, also where the
    // window system hands it to the panel instead: the Esc that follows hides the bench and never
    // reaches the panel's Exit.
    void dialogsGiveTheFocusBack_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog : {"Replay", "mapping", "Record", "Hardware", "recording refused"})
            QTest::newRow(dialog) << QString(dialog);
    }
    void dialogsGiveTheFocusBack()
    {
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString capture = dir.filePath("one.vcd");
        WireSteps steps;
        steps.frame({uint16_t(Reg::Digit0Plane0.address << 8 | 'F')});
        QFile file(capture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(vcdText(steps.changes(), benchNames())));
        file.close();
        FakePorts ports(true);
        bus.renew(ports.backends()); // a real port: the bench opens only when the user asks
        VirtualBench &bench = startProgram();
        bench.show();
        bench.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        const FallsBackToTheOwner windowManager(m_panel);

        QWidget *opened = nullptr;
        if (dialog == "Replay") {
            QTest::mouseClick(bench.trace->cmdReplay, Qt::LeftButton);
            opened = bench.findChild<QFileDialog *>("replayFileDialog");
        } else if (dialog == "mapping") {
            bench.replay->open(capture);
            QTRY_VERIFY_WITH_TIMEOUT(bench.replay->mappingDialog(), 10'000);
            opened = bench.replay->mappingDialog();
        } else if (dialog == "Record") {
            QTest::mouseClick(bench.trace->cmdRecord, Qt::LeftButton);
            opened = bench.findChild<QFileDialog *>();
        } else if (dialog == "Hardware") {
            opened = openHardwareDialog(bench);
        } else {
            QVERIFY(!bench.trace->startRecording(dir.filePath("no-such-folder/rec.vcd")));
            opened = bench.findChild<QMessageBox *>();
        }
        QVERIFY(opened);
        QTRY_VERIFY(opened->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), opened);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        QTest::qWait(50); // and it stays there
        QCOMPARE(QApplication::activeWindow(), &bench);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &bench, Qt::Key_Escape);
        QVERIFY(!Forms::ending());
        QVERIFY(!bench.isVisible());
        QVERIFY(m_panel->isVisible());
    }

    // The bench wakes for what changes and for nothing else: idle, nothing tells it anything; a
    // port write reaches its displays with no refresh asked for; chips blinking wake it at each
    // turn of their phase — four times a second when fast — never at screen rate.
    void refreshesForWhatChangesOnly()
    {
        VirtualBoardFixture f(bus());
        f.board.clock().useMonotonic(); // phases turn in real time
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCoreApplication::processEvents();
        QSignalSpy told(&bench, &VirtualBench::boardChanged);
        QTest::qWait(300);
        QCOMPARE(told.count(), 0);

        setChips(bus(), true, 2);
        writeRegister(bus(), true, 1, Reg::Configuration.address, ConfigBit::Normal, true);
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S', true);
        LedDisplay *display = bench.displays->display(true, 1);
        QTRY_COMPARE(display->image().digits[0].columns, characterColumns(f.spiChip(1), 'S'));
        QVERIFY(told.count() >= 1);
        const int afterWrites = int(told.count());
        QTest::qWait(300);
        QCOMPARE(told.count(), afterWrites); // and then nothing more

        writeRegister(bus(), true, 1, Reg::Configuration.address,
                      ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink | ConfigBit::BlinkReset, true);
        QTRY_COMPARE(display->image().phase, 1);
        QTRY_COMPARE(display->image().phase, 0);
        told.clear();
        QElapsedTimer waited;
        waited.start();
        QTest::qWait(1000);
        // A turn every 250 ms, however late each wake-up came: no more than one a turn.
        QVERIFY2(told.count() <= waited.elapsed() / 250 + 1,
                 qPrintable(QString("%1 wake-ups in %2 ms").arg(told.count()).arg(waited.elapsed())));
    }

    // Record, Stop and Follow are Tab stops like the bench's other controls (the bench still
    // takes no focus when it opens by itself: opensWithoutFocusWhenSimulated).
    void recordingAndFollowTakeTheFocus()
    {
        FakePorts ports(true);
        bus.renew(ports.backends());
        VirtualBench &bench = startProgram();
        QVERIFY(bench.trace->startRecording(filePath("tab.vcd"))); // so that Stop is enabled
        bench.show();
        bench.activateWindow();
        // (A tool window counts as active while its owner is, so wait for the real change.)
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        bench.displays->spnChainLength->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget()->window() == &bench);
            reached.insert(QApplication::focusWidget());
        }
        QVERIFY(reached.contains(bench.displays->chkFollowPanel));
        QVERIFY(reached.contains(bench.trace->cmdStop));
        QTest::keyClick(bench.trace->cmdStop, Qt::Key_Space);
        QVERIFY(!bench.trace->isRecording());
        bench.trace->cmdRecord->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), bench.trace->cmdRecord);
    }

    // Tab goes through the bench in reading order — left to right along a line, then the next line
    // down — reaching every control that takes input once, and each shows that it has the focus:
    // drawn with the focus, it differs from drawn without. The status and the displays are stops
    // while they have something to scroll (here, on the 1024×768 screen, both), and none when not.
    void tabFollowsReadingOrderAndShowsTheFocus()
    {
        FakeBusTree tree;
        tree.addSpi("spidev0.0");
        fakeLinuxBuses() = {};
        fakeLinuxBuses().spi["/dev-fake/spidev0.0"].openErrno = EACCES; // a long remedy; Try again
        bus.renew(fakeLinuxBusBackends(tree));
        bus().chooser().select(
            Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, "spi=/dev-fake/spidev0.0;i2c=none;blink=none"});
        QScreen *small = nullptr;
        for (QScreen *s : QGuiApplication::screens())
            if (s->size() == QSize(1024, 768))
                small = s;
        QVERIFY(small);
        VirtualBench &bench = startProgram(small);
        QTRY_VERIFY(bench.isVisible());
        QVERIFY(bench.trace->startRecording(filePath("tab.vcd"))); // so that Stop takes input
        QCoreApplication::processEvents();

        const auto stops = [&bench] {
            QList<QWidget *> inBench;
            for (QWidget *w : bench.findChildren<QWidget *>())
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                    && w->window() == &bench)
                    inBench.append(w);
            return inBench;
        };
        QVERIFY(stops().contains(bench.portStatus->statusArea));
        QVERIFY(stops().contains(bench.displays->displayArea)); // two chips, stacked, do not fit here

        bench.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &bench);
        bench.portStatus->statusArea->setFocus(Qt::TabFocusReason);
        QList<QWidget *> order{QApplication::focusWidget()};
        for (int i = 0; i < 30; ++i) {
            QWidget *before = QApplication::focusWidget();
            const QImage focused = before->grab().toImage();
            QTest::keyClick(before, Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now && now != before && now->window() == &bench);
            QVERIFY2(before->grab().toImage() != focused,
                     qPrintable(before->objectName() + " looks the same with the focus and without"));
            if (now == order.first())
                break;
            QVERIFY2(!order.contains(now), qPrintable(now->objectName() + " reached twice"));
            order.append(now);
        }
        const QList<QWidget *> all = stops();
        QCOMPARE(QSet<QWidget *>(order.begin(), order.end()), QSet<QWidget *>(all.begin(), all.end()));
        const auto at = [&bench](const QWidget *w) { return QRect(w->mapTo(&bench, QPoint(0, 0)), w->size()); };
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QRect a = at(order[i - 1]), b = at(order[i]);
            const bool below = b.top() > a.bottom();
            const bool sameLineRight = b.top() <= a.bottom() && a.top() <= b.bottom() && b.left() > a.left();
            QVERIFY2(below || sameLineRight,
                     qPrintable(order[i]->objectName() + " comes after " + order[i - 1]->objectName()));
        }
    }
    void scrollingPartsAreStopsOnlyWhileTheyScroll()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus(); // on the 1280×1024 screen, two chips of each: all in sight
        QCoreApplication::processEvents();
        QCOMPARE(bench.portStatus->statusArea->focusPolicy(), Qt::NoFocus);
        QCOMPARE(bench.displays->displayArea->focusPolicy(), Qt::NoFocus);
        bench.displays->spnChainLength->setValue(16); // more than the screen holds
        QCoreApplication::processEvents();
        QVERIFY(bench.displays->displayArea->verticalScrollBar()->maximum() > 0);
        QCOMPARE(bench.displays->displayArea->focusPolicy(), Qt::StrongFocus);
        bench.displays->spnChainLength->setValue(2);
        QCoreApplication::processEvents();
        QCOMPARE(bench.displays->displayArea->focusPolicy(), Qt::NoFocus);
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
        QVERIFY(bench.trace->startRecording(path));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        bench.trace->stopRecording();
        QVERIFY(bench.trace->lblRecording->text().startsWith("Saved"));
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
                LedDisplay *d = bench.displays->display(spi, n);
                const QPoint right = d->mapTo(area->viewport(), QPoint(d->width() - 1, 0));
                QVERIFY(right.x() < area->viewport()->width());
            }
        // The window's rows do not overlap: every wrapped text has the lines it needs.
        QList<QWidget *> rows{bench.portStatus->lblPortStatus, area,
                              bench.displays->lblGlyphNote,    bench.blink->lblBlink,
                              bench.trace->traceView,          bench.trace->lblRecording};
        const auto inBench = [&bench](const QWidget *w) { return QRect(w->mapTo(&bench, QPoint(0, 0)), w->size()); };
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY2(inBench(rows[i - 1]).bottom() < inBench(rows[i]).top(),
                     qPrintable(rows[i - 1]->objectName() + " runs into " + rows[i]->objectName()));
        QVERIFY(bench.trace->lblRecording->height()
                >= bench.trace->lblRecording->heightForWidth(bench.trace->lblRecording->width()));
        QVERIFY(inBench(bench.trace->lblRecording).bottom() < bench.height());
    }

    // On each screen (1280×1024, 1366×768, 1024×768), whatever the bench has to show, the window
    // with its frame lies within the screen's available area, beside the centred panel and over
    // none of it, and nothing in it overlaps or is cut: what does not fit scrolls.
    void fitsEachScreen_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("content");
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i)
            for (const char *content : {"simulated port", "16 drivers followed", "16 I2C chips not answering",
                                        "SPI device permission denied", "recording"})
                QTest::addRow("%s, %s", qPrintable(screens[i]->name()), content) << i << QString(content);
    }
    void fitsEachScreen()
    {
        QFETCH(int, screen);
        QFETCH(QString, content);
        QScreen *on = QGuiApplication::screens().at(screen);
        FakePorts ports(true);
        FakeBusTree tree;
        tree.addSpi("spidev0.0");
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        fakeLinuxBuses().spi["/dev-fake/spidev0.0"] = {};
        fakeLinuxBuses().i2c["/dev-fake/i2c-1"] = {};
        if (content == "16 drivers followed") {
            bus.renew(ports.backends()); // a real port: the user opens the bench
        } else if (content.startsWith("16 I2C")) {
            for (int a = 0x50; a <= 0x5F; ++a)
                fakeLinuxBuses().i2c["/dev-fake/i2c-1"].absent.insert(a);
            bus.renew(fakeLinuxBusBackends(tree));
            bus().chooser().select(
                Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, "spi=none;i2c=/dev-fake/i2c-1;blink=none"});
        } else if (content.startsWith("SPI device")) {
            fakeLinuxBuses().spi["/dev-fake/spidev0.0"].openErrno = EACCES;
            bus.renew(fakeLinuxBusBackends(tree));
            bus().chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                                 "spi=/dev-fake/spidev0.0;i2c=none;blink=none"});
        }
        VirtualBench &bench = startProgram(on);
        VirtualBoardFixture &f = programBoard();
        QCOMPARE(m_panel->screen(), on);
        if (content == "16 drivers followed") {
            QTest::keyClick(m_panel, Qt::Key_F2);
            bench.displays->chkFollowPanel->setChecked(true);
            for (QRadioButton *type : {m_panel->optKLD7141, m_panel->optKLD7140}) {
                type->setChecked(true);
                m_panel->hsbDrivers->setValue(16);
            }
        } else if (content.startsWith("16 I2C")) {
            setChips(bus(), false, 16);
            writeByteRegister(bus(), 0x0A, 0x0F, 1, true);
        } else if (content == "recording") {
            QVERIFY(bench.trace->startRecording(
                filePath("measurement_2026-12-16_board3_chain16_intensity_sweep_run02.vcd")));
            writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 0x53);
        }
        QTRY_VERIFY(bench.isVisible());
        bench.refresh();
        QTest::qWait(20); // the layouts settle, as the event loop would have them
        if (content == "16 drivers followed") {
            QCOMPARE(f.board.chainLength(), 16);
            QCOMPARE(f.board.busSize(), 16);
        }

        const QRect area = on->availableGeometry();
        const QRect frame = bench.frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QString("frame %1,%2 %3x%4 on %5x%6")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(area.width())
                                                      .arg(area.height())));
        QVERIFY2(!frame.intersects(m_panel->frameGeometry()), "the bench covers the panel");
        const QString overlap = overlapIn(&bench);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
        const QStringList cut = clippedTexts(&bench);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        // The trace's footer whole, on the lines its width needs, each in sight.
        const TraceView *view = bench.trace->traceView;
        const QStringList footer = view->footerShown();
        for (const QString &line : footer)
            QVERIFY2(!line.contains(QChar(0x2026)) && view->fontMetrics().horizontalAdvance(line) <= view->width() - 8,
                     qPrintable("the trace's footer cut: " + footer.join(" | ")));
        QVERIFY2(footer.join(' ').endsWith('.'), qPrintable(footer.join(' ')));
        QVERIFY2(view->height() >= view->heightForWidth(view->width()),
                 qPrintable(QStringLiteral("the trace %1 px high for a footer of %2 lines")
                                .arg(view->height())
                                .arg(footer.size())));
        for (const QWidget *w : {static_cast<const QWidget *>(bench.trace->cmdRecord),
                                 static_cast<const QWidget *>(bench.trace->lblRecording),
                                 static_cast<const QWidget *>(bench.portStatus->cmdHardware)})
            QVERIFY2(bench.rect().contains(QRect(w->mapTo(&bench, QPoint(0, 0)), w->size())),
                     qPrintable(w->objectName() + " is outside the window"));
        // What the status cannot show at once scrolls, and all of it can be brought into sight.
        QScrollBar *statusBar = bench.portStatus->statusArea->verticalScrollBar();
        QCOMPARE(statusBar->maximum(), std::max(0, bench.portStatus->lblPortStatus->height()
                                                       - bench.portStatus->statusArea->viewport()->height()));
        // Where there is room, the displays are all in sight.
        if (bench.naturalHeight(bench.width()) + 2 * (frame.height() - bench.height()) <= area.height())
            QCOMPARE(bench.displays->displayArea->verticalScrollBar()->maximum(), 0);
        saveScreenshot(&bench, QStringLiteral("virtual-bench-%1-%2").arg(on->name(), content).replace(' ', '-'));
    }

    // The bench's own sentences — its tooltips, the recording's line at rest — end with a full stop,
    // as their neighbours do.
    void ownSentencesEndWithAFullStop()
    {
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        const QList<QPair<QString, QString>> sentences{
            {"Try again's tooltip", bench.portStatus->cmdTryAgain->toolTip()},
            {"Hardware…'s tooltip", bench.portStatus->cmdHardware->toolTip()},
            {"the trace's tooltip", bench.trace->traceView->toolTip()},
            {"the recording's line", bench.trace->lblRecording->text()},
        };
        for (const auto &[what, text] : sentences)
            QVERIFY2(!text.isEmpty() && text.endsWith('.'), qPrintable(what + ": " + text));
    }

    // However long a text the bench shows (a recording's file name, a device path or a backend's
    // name in the status line), the window keeps its width and its hints: the texts wrap, a word
    // too long for the width is shortened in its middle with the whole text in its tooltip (in the
    // status line, where every word is read, broken across lines instead), and nothing is cut off. At 380 pixels, the width the bench has beside the panel on a 1280-pixel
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
        QLabel *label = bench.trace->lblRecording;
        if (source == "recording" || source == "saved") {
            QVERIFY(bench.trace->startRecording(dir.filePath(fileName)));
            if (source == "saved")
                bench.trace->stopRecording();
        } else if (source == "refused") {
            QVERIFY(!bench.trace->startRecording(dir.filePath("no-such-folder/" + fileName)));
            delete bench.findChild<QMessageBox *>("recordingFailed");
        } else {
            label = bench.portStatus->lblPortStatus;
            if (source == "device") {
                bus().chooser().select(Lpt1Address, {"ppdev", device, {}});
                longText = QString::fromStdString(device);
            } else {
                bus().chooser().installBackend(Lpt1Address, std::make_unique<NamedPort>(backend));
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
        for (const QWidget *button :
             {bench.portStatus->cmdTryAgain, bench.portStatus->cmdHardware, bench.trace->cmdStop})
            QVERIFY(bench.rect().contains(QRect(button->mapTo(&bench, QPoint(0, 0)), button->size())));
        const auto *wrapped = qobject_cast<const WrappedLabel *>(label);
        QVERIFY(wrapped);
        if (label == bench.portStatus->lblPortStatus) {
            // The status is read whole: a word too wide is broken across lines, never shortened.
            const QString shown = wrapped->shownText();
            QCOMPARE(QString(shown).remove(QRegularExpression("\\s")),
                     QString(label->text()).remove(QRegularExpression("\\s")));
        } else {
            // The whole text is in the tooltip.
            const QPoint inside(label->width() / 2, label->height() / 2);
            QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
            QApplication::sendEvent(label, &hover);
            QVERIFY2(QToolTip::text().contains(longText), qPrintable(QToolTip::text()));
            QToolTip::hideText();
        }
        saveScreenshot(&bench, "virtual-bench-long-text-" + source);
    }
};

int runBenchWindowTests(int argc, char **argv)
{
    TestBenchWindow tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_bench_window.moc"
