// The Virtual Bench's displays: each chip's dots as its registers say, the board's size, and the layout and tooltip under them.
#include "bench_suite.h"

#include "core/chips/chip_image.h"
#include "core/chips/chip_summary.h"
#include "support/gui_helpers.h"
#include "support/virtual_board_fixture.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/column_flow_layout.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/led_display_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QtTest>

// Checks that the bench draws each virtual chip as its registers say, and that the displays are
// arranged, sized and explained to match. One test drives the whole program, from the panel's
// buttons through the bus to the board and the bench; three others open a bench on a fixture board
// and write registers or set its controls directly. The remaining two are plain geometry and need
// no window. Where a test reads a display's image, it first writes the registers or advances the
// board's clock, then calls refresh(), because the image compared is the one that refresh left.
class TestChipDisplays : public BenchSuite
{
    Q_OBJECT

private slots:
    // Each row runs columnsForTheWidth() once. n columns need n * 176 + (n - 1) * 6 pixels, the
    // gap lying only between cells, so two need 352 + 6 = 358.
    void columnsForTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        // Cells 176 wide, 6 apart.
        QTest::newRow("two fit exactly") << 358 << 16 << 2;
        QTest::newRow("one pixel short of two") << 357 << 16 << 1;
        QTest::newRow("narrower than one cell") << 100 << 16 << 1;
        // There is room for eleven columns (11 * 176 + 10 * 6 = 1996), but the count is capped by
        // the three items.
        QTest::newRow("wide, few items") << 2000 << 3 << 3;
        // Even with nothing to place the answer is one column, not zero.
        QTest::newRow("no items") << 500 << 0 << 1;
    }

    void columnsForTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, items);
        QFETCH(int, columns);
        QCOMPARE(ColumnFlowLayout::columnsFor(width, 176, 6, items), columns);
    }

    void aWriteShowsOnTheRightChip_data()
    {
        // Drivers count from 1 on both buses, so I2C driver 1 is the chip at 0x50 and driver 2 the
        // one at 0x51.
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
        // The program has to be started before programBoard() and m_panel are used.
        VirtualBench &bench = startProgram();
        VirtualBoardFixture &f = programBoard();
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
        LedDisplay *shown = bench.displays->display(spi, driver);
        // With two chips, 3 - driver is the other one: 3 - 2 = 1 and 3 - 1 = 2.
        LedDisplay *other = bench.displays->display(spi, 3 - driver);
        QCOMPARE(shown->name(), spi ? QString("SPI %1").arg(driver) : QString("I²C 0x5%1").arg(driver - 1));
        QCOMPARE(shown->image().digits[0].columns, characterColumns(f.board.chip(spi, driver), 'S'));
        // The configuration went to the selected chip alone, so a write that reached both would
        // light this digit too.
        QVERIFY(!other->image().digits[0].lit); // still in shutdown
        // Hovering shows the chip's registers.
        const QPoint inside(shown->width() / 2, shown->height() / 2);
        // The tooltip event is sent straight to the display, so the test needs neither a real
        // pointer nor the hover delay.
        QHelpEvent hover(QEvent::ToolTip, inside, shown->mapToGlobal(inside));
        QApplication::sendEvent(shown, &hover);
        QVERIFY2(QToolTip::text().contains("Plane 0: 53 'S'") && QToolTip::text().contains("normal operation"),
                 qPrintable(QToolTip::text()));
        // What is drawn is what the rendering model says, dot by dot.
        const QImage drawn = shown->grab().toImage();
        // The model is rendered anew from the chip's registers at the board's present time,
        // independently of the image the display holds.
        const ChipImage model = renderChip(f.board.chip(spi, driver), f.board.clock().nowNs());
        int lit = 0;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 7; ++r) {
                const QPoint at = shown->dotCentre(0, c, r).toPoint();
                const bool bright = QColor(drawn.pixel(at)).red() > 90; // unlit dots are 52, the dimmest lit 133
                QCOMPARE(bright, model.digits[0].pixel(c, r));
                lit += bright;
            }
        // An entirely dark display would agree with an entirely dark model dot by dot; this makes
        // sure an actual character was compared.
        QVERIFY(lit > 8);
    }

    // The size goes from the spin boxes to the board, or from the panel's driver counts once the
    // follow box is ticked. Displays beyond the size still exist and are merely hidden, which is
    // why display(true, 3) can be asked about with a chain of two.
    void displaysFollowTheBoardSizeOrThePanel()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.displays->spnChainLength->value(), 2);
        QCOMPARE(bench.displays->spnBusSize->value(), 2);
        QVERIFY(bench.displays->display(true, 2)->isVisible() && !bench.displays->display(true, 3)->isVisible());
        bench.displays->spnChainLength->setValue(5);
        QCOMPARE(f.board.chainLength(), 5);
        QVERIFY(bench.displays->display(true, 5)->isVisible() && !bench.displays->display(true, 6)->isVisible());
        // Set before the box is ticked: ticking it must take over these counts at once, replacing
        // the 5 set by hand.
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 7;
        bench.displays->chkFollowPanel->setChecked(true);
        QCOMPARE(f.board.chainLength(), 7);
        QCOMPARE(f.board.busSize(), 7);
        QVERIFY(bench.displays->display(false, 7)->isVisible() && !bench.displays->display(false, 8)->isVisible());
        // While the panel decides the size, it can't be edited here.
        QVERIFY(!bench.displays->spnBusSize->isEnabled());
        QVERIFY(bench.displays->lblGlyphNote->text().contains("approximation"));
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
        QCOMPARE(bench.displays->display(false, 2)->image().digits[2].columns, builtinGlyph('I'));
        saveScreenshot(&bench, "virtual-bench-demo-phase0");
        // Moves the board's own clock, so the blink phase turns without waiting and SPI 1 shows
        // its phase 1 text.
        f.advanceMs(500);
        bench.refresh();
        QCOMPARE(bench.displays->display(true, 1)->image().digits[1].columns, builtinGlyph('P'));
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
        // SPI 1 is never taken out of shutdown, so display test has to show regardless; SPI 2 gets
        // no write at all.
        writeRegister(bus(), true, 1, Reg::DisplayTest.address, 1);
        writeRegister(bus(), false, 1, Reg::Configuration.address, ConfigBit::Normal);
        writeRegister(bus(), false, 1, Reg::Digit0Plane0.address, 0x80 | 'S');
        // Scan limit 0 shows digit 0 alone, so this 'X' must stay dark although it is in the
        // register.
        writeRegister(bus(), false, 1, Reg::digit(0, 2).address, 'X');
        writeRegister(bus(), false, 2, Reg::Configuration.address, ConfigBit::Normal);
        writeRegister(bus(), false, 2, Reg::ScanLimit.address, 1);
        // One register holds two digits' intensities: the high nibble, 15, is digit 1's and the
        // low nibble, 0, is digit 0's. Scan limit 1 above brings digit 1 into the scan.
        writeRegister(bus(), false, 2, Reg::Intensity10.address, 0xF0);
        bench.refresh();
        QVERIFY(bench.displays->display(true, 1)->image().displayTest);
        QVERIFY(!bench.displays->display(true, 2)->image().digits[0].lit);
        QVERIFY(!bench.displays->display(false, 1)->image().digits[2].lit);
        QCOMPARE(bench.displays->display(false, 1)->image().digits[0].columns,
                 characterColumns(f.i2cChip(1), 0x80 | 'S'));
        QCOMPARE(bench.displays->display(false, 2)->image().digits[1].brightness, 15);
        QCoreApplication::processEvents(); // let the scroll area settle, as the event loop would
        saveScreenshot(&bench, "virtual-bench-display-modes");
    }

    void dotLayoutFitsAndDoesNotOverlap()
    {
        // Left 10, top 20, width 176, height 58, so the dots must end by 186 across and 78 down.
        const LedDisplayLayout l(10, 20, 176, 58);
        const DotPlace first = l.dot(0, 0, 0), next = l.dot(0, 1, 0), below = l.dot(0, 0, 1);
        QVERIFY(first.x - first.radius >= 10 && first.y - first.radius >= 20);
        const DotPlace last = l.dot(3, 4, 6);
        QVERIFY(last.x + last.radius <= 186 && last.y + last.radius <= 78);
        // Centres further apart than two radii leave a gap between neighbouring dots, both across
        // and down.
        QVERIFY(next.x - first.x > 2 * first.radius && below.y - first.y > 2 * first.radius);
        QVERIFY(l.dot(1, 0, 0).x - l.dot(0, 4, 0).x > 2 * (next.x - first.x)); // a gap between digits
        // The dimmest of the 16 intensities must still be visibly lit, and the brightest is
        // exactly full level.
        QVERIFY(litLevel(0) > 0.2 && litLevel(0) < litLevel(15) && litLevel(15) == 1.0);
    }
};

// Returns qExec's result, which is 0 when every test passed.
int runChipDisplaysTests(int argc, char **argv)
{
    TestChipDisplays tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_chip_displays.moc"
