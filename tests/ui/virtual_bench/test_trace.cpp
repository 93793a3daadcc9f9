// The Virtual Bench's trace: the last command's wires and words, drawn from summaries, and its viewport.
#include "bench_suite.h"

#include "core/fonts/font_upload.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "support/virtual_board_fixture.h"
#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"
#include "ui/virtual_bench/trace_viewport.h"

#include <QApplication>
#include <QPicture>
#include <QWheelEvent>
#include <QtTest>

#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace
{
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

class TestTrace : public BenchSuite
{
    Q_OBJECT

private slots:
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
        QCOMPARE(bench.trace->traceView->values(), rec.values());
        for (const std::string &text : expected)
            QVERIFY2(hasLabel(bench.trace->traceView->labels(), text), text.c_str());
        saveScreenshot(bench.trace->traceView, spi ? "virtual-bench-trace-spi" : "virtual-bench-trace-i2c");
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
        TraceView &trace = *bench.trace->traceView;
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
};

int runTraceTests(int argc, char **argv)
{
    TestTrace tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_trace.moc"
