// The panel's font commands: the two uploads as the chips receive them, and the windows they open.
#include "core/bus/bus.h"
#include "core/fonts/font_bits.h"
#include "support/gui_helpers.h"
#include "support/panel_suite.h"
#include "support/port_recorder.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/forms.h"
#include "ui/fonts/soft_fonts.h"
#include "ui/help/about.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{
// Notes, at every port write, whether the busy cursor is showing.
class CursorTap : public PortTap
{
public:
    // Registers itself here and unregisters in the destructor, so the PortAccess must outlive the
    // tap.
    explicit CursorTap(PortAccess &access) : m_access(access) { m_access.addTap(this); }
    ~CursorTap() override { m_access.removeTap(this); }
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        // overrideCursor() is null when no override is set, and that counts as idle just like any
        // other shape.
        const QCursor *c = QGuiApplication::overrideCursor();
        (c && c->shape() == Qt::WaitCursor ? busy : idle) += int(values.size());
    }
    // Both totals count bytes, not calls: one write of 8 values adds 8.
    int busy = 0, idle = 0;

private:
    PortAccess &m_access;
};
} // namespace

class TestPanelFonts : public PanelSuite
{
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each data row, so every row starts with a new bus.
    void init()
    {
        startFreshForms();
        m_bus = std::make_unique<Bus>();
    }
    void cleanup()
    {
        // The panel goes first, while the bus it was opened after still exists.
        m_panel.reset();
        m_bus.reset();
    }

    // Three chips, auto-increment on, driver 3 current; "receivers" hold the fonts afterwards.
    void uploads_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("globalChecked");
        QTest::addColumn<QList<int>>("receivers");
        QTest::addColumn<int>("currentAfter");
        for (bool spi : {true, false}) {
            const char *bus = spi ? "KLD7140" : "KLD7141";
            // With auto-increment on, sending to driver 3 of 3 wraps the current driver to 1. The
            // other two rows expect it to stay at 3, and checking global write must not widen the
            // receivers beyond driver 3.
            QTest::addRow("%s current: driver 3, then 1", bus) << spi << false << false << QList<int>{3} << 1;
            QTest::addRow("%s all: every driver, stays 3", bus) << spi << true << false << QList<int>{1, 2, 3} << 3;
            QTest::addRow("%s current with global write checked", bus) << spi << false << true << QList<int>{3} << 3;
        }
    }
    void uploads()
    {
        QFETCH(bool, spi);
        QFETCH(bool, all);
        QFETCH(bool, globalChecked);
        QFETCH(QList<int>, receivers);
        QFETCH(int, currentAfter);
        VirtualBoardFixture bench(*m_bus, 3, 3);
        FormMain &p = openPanel();
        // The SPI rows click nothing and rely on the panel's starting selection.
        if (!spi)
            QTest::mouseClick(p.optKLD7141, Qt::LeftButton);
        // QScrollBar clamps setValue to its range, so the driver count is set first; 3 sticks as
        // current driver only if the range already reaches it.
        p.hsbDrivers->setValue(3);
        p.hsbCurrentDriver->setValue(3);
        p.chkAutoInc->setChecked(true);
        p.chkGlobalWrite->setChecked(globalChecked);
        std::string &bits = m_bus->state().FontBits;
        std::array<uint8_t, 120> expected{};
        for (int column = 0; column < 120; ++column) {
            // 53 is odd, so all 120 columns get different 7-bit values (7, 60, 113, 38, ...) and a
            // shifted or swapped column shows up.
            expected[size_t(column)] = uint8_t((column * 53 + 7) % 128);
            // Row 0 is bit 6 and row 6 is bit 0. Column 1 holds 60, binary 0111100, so pixels 8 to
            // 11 are set and 7, 12 and 13 are clear.
            for (int row = 0; row < 7; ++row)
                setPixel(bits, column * 7 + row, expected[size_t(column)] & (0x40 >> row));
        }

        // Attached only after the setup, so port writes made while the controls were being set are
        // not counted.
        CursorTap cursor(m_bus->access());
        QTest::mouseClick(all ? p.cmdSendFontsAll : p.cmdSendFonts, Qt::LeftButton);
        QCOMPARE(cursor.idle, 0);
        // Without this, an upload that wrote nothing would pass the idle check.
        QVERIFY(cursor.busy > 0);
        QVERIFY(!QGuiApplication::overrideCursor());
        for (int chip = 1; chip <= 3; ++chip) {
            const LedChip &c = spi ? bench.spiChip(chip) : bench.i2cChip(chip);
            // Checks both directions: a receiver must hold the whole pattern, and any other chip
            // must differ from it. The chip number labels a failure.
            QVERIFY2((c.fontRam() == expected) == receivers.contains(chip), qPrintable(QString::number(chip)));
        }
        QCOMPARE(p.hsbCurrentDriver->value(), currentAfter);
    }

    // The designer and About open modally from their buttons; the blink poll waits meanwhile.
    void buttonsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::newRow("Design User Fonts...") << "cmdSoftFonts"
                                              << "SoftFonts" << int(Qt::Key_Escape);
        QTest::newRow("About, Esc") << "cmdAbout"
                                    << "About" << int(Qt::Key_Escape);
        QTest::newRow("About, Enter") << "cmdAbout"
                                      << "About" << int(Qt::Key_Return);
    }
    void buttonsOpenTheirWindows()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(int, key);
        FormMain &p = openPanel();
        QStringList seen;
        // Queued before the click, because the click does not return while the modal window is
        // open; the timer fires inside that window's event loop.
        QTimer::singleShot(0, [&seen, key] {
            QWidget *w = QApplication::activeModalWidget();
            seen << (w ? w->objectName() : "none") << (Forms::busy() ? "busy" : "idle")
                 << QString::number(Forms::openCount());
            // Closing the window by key is what lets the mouseClick below return.
            if (w)
                QTest::keyClick(w, Qt::Key(key));
        });
        QTest::mouseClick(p.findChild<QPushButton *>(button), Qt::LeftButton);
        // The count of 2 is the panel plus the window it opened; it must drop back to 1
        // afterwards.
        QCOMPARE(seen, (QStringList{window, "busy", "2"}));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!Forms::busy());
        QCOMPARE(Forms::openCount(), 1);
        if (button == "cmdSoftFonts") // the first opening leaves the store normalised
            QCOMPARE(m_bus->state().FontBits, std::string(FontLayout::PixelCount, '0'));
    }
};

// Returns qExec's result, which is 0 when every test passes.
int runFontCommandTests(int argc, char **argv)
{
    TestPanelFonts tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_panel_fonts.moc"
