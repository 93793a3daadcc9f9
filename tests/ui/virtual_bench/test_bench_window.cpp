// The Virtual Bench as a window: opening without focus, Esc and F2, the keyboard, where it goes and how it fits.
#include "bench_suite.h"

#include "core/ports/port_chooser.h"
#include "support/gui_helpers.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/common/wrapped_label.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/bench_placement.h"
#include "ui/virtual_bench/blink_readings.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/port_status_strip.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <cerrno>

namespace
{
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
        const auto panelGoesFirst = qScopeGuard([this] { closeProgram(); });
        fakePpdev().openErrno = ENOENT;
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QVERIFY(bench.isVisible());
        QCOMPARE(bench.windowTitle(), QString("Virtual Bench"));
        QVERIFY(bench.windowFlags() & Qt::Tool);
        QCOMPARE(QApplication::activeWindow(), m_panel);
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
        const auto panelGoesFirst = qScopeGuard([this] { closeProgram(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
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
        const auto panelGoesFirst = qScopeGuard([this] { closeProgram(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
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

    // Record, Stop and Follow are Tab stops like the bench's other controls (the bench still
    // takes no focus when it opens by itself: opensWithoutFocusWhenSimulated).
    void recordingAndFollowTakeTheFocus()
    {
        FakePorts ports(true);
        bus.renew(ports.backends());
        const auto panelGoesFirst = qScopeGuard([this] { closeProgram(); });
        VirtualBoardFixture f(bus());
        VirtualBench &bench = startProgram(f.board);
        QTemporaryDir dir;
        QVERIFY(bench.trace->startRecording(dir.filePath("tab.vcd"))); // so that Stop is enabled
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
        // The whole text is in the tooltip.
        const QPoint inside(label->width() / 2, label->height() / 2);
        QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
        QApplication::sendEvent(label, &hover);
        QVERIFY2(QToolTip::text().contains(longText), qPrintable(QToolTip::text()));
        saveScreenshot(&bench, "virtual-bench-long-text-" + source);
        QToolTip::hideText();
    }
};

int runBenchWindowTests(int argc, char **argv)
{
    TestBenchWindow tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_bench_window.moc"
