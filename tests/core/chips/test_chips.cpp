// The chip model on its own: the font pointer's rules, what the rendering model draws from the registers at a time, the built-in glyphs, and the register summary.
#include "core/chips/chip_image.h"
#include "core/chips/chip_summary.h"
#include "core/chips/glyph_table.h"
#include "core/chips/led_chip.h"
#include "core/registers/register_map.h"
#include "support/test_bus.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

#include <set>

namespace
{
// Scales the milliseconds in a test row to the nanosecond count passed to renderChip. The 64-bit
// type matters: in 32-bit arithmetic a row later than 2147 ms would overflow.
constexpr int64_t kMs = 1'000'000;
} // namespace

// The font pointer and rendering tests drive a bare LedChip of their own, while registerSummary
// goes through the shared bus. Qt Test runs init and cleanup around every data row, so no row
// inherits registers from the one before.
class TestChips : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

    void fontPointerRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("storedAt"); // -1: nothing stored
        QTest::addColumn<int>("stored");
        // Positions run from 0x80 to 0xF7, which are font bytes 0 to 119. A byte with bit 7 set
        // moves the pointer; one without it is stored, and the pointer then steps on.
        QTest::newRow("power-up pointer") << QByteArray() << 0x80 << -1 << 0;
        QTest::newRow("store moves on") << QByteArray("\x11", 1) << 0x81 << 0 << 0x11;
        QTest::newRow("set, then store") << QByteArray("\x85\x22", 2) << 0x86 << 5 << 0x22;
        QTest::newRow("last position wraps") << QByteArray("\xF7\x33", 2) << 0x80 << 119 << 0x33;
        // 0x90 first moves the pointer to byte 16, so 0x44 landing in byte 0 proves that 0xF8 took
        // it back to the start.
        QTest::newRow("0xF8 means 0x80") << QByteArray("\x90\xF8\x44", 3) << 0x81 << 0 << 0x44;
        QTest::newRow("0xFF means 0x80") << QByteArray("\xA0\xFF", 2) << 0x80 << -1 << 0;
        QTest::newRow("setting stores nothing") << QByteArray("\xC0\xC1", 2) << 0xC1 << -1 << 0;
    }

    void fontPointerRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pointer);
        QFETCH(int, storedAt);
        QFETCH(int, stored);
        LedChip chip;
        chip.powerUp(0);
        for (char b : bytes)
            chip.write(Reg::UserFont.address, uint8_t(b), 0);
        QCOMPARE(int(chip.fontPointer()), pointer);
        // Checks the whole font RAM, so a stray store fails too. With storedAt at -1 no index
        // matches and every byte must still be 0.
        for (int i = 0; i < LedChip::FontBytes; ++i)
            QCOMPARE(int(chip.fontByte(i)), i == storedAt ? stored : 0);
    }

    void rendering_data()
    {
        QTest::addColumn<QList<int>>("writes"); // address, data, ...
        QTest::addColumn<int>("atMs");
        QTest::addColumn<QString>("lit"); // per digit: '1' lit
        QTest::addColumn<int>("digit"); // the digit whose columns are checked
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("brightness");
        const QList<int> A{0x7E, 0x09, 0x09, 0x09, 0x7E}, blank{0, 0, 0, 0, 0}, full{0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
        QTest::newRow("power-up: shut down") << QList<int>{0x20, 0x41} << 0 << "0000" << 0 << blank << 0;
        // No intensity is written here, so the 15 comes from the display test itself.
        QTest::newRow("display test lights all, even shut down")
            << QList<int>{0x07, 1} << 0 << "1111" << 3 << full << 15;
        // One intensity register serves two digits: in 0x7C the low nibble, 12, is digit 0's. The
        // next row reads the high nibble of 0x90, 9, for digit 3.
        QTest::newRow("scan limit 0: digits 0 and 1")
            << QList<int>{0x04, 1, 0x20, 0x41, 0x01, 0x7C} << 0 << "1100" << 0 << A << 12;
        QTest::newRow("scan limit 1: all four, intensity of digit 3")
            << QList<int>{0x04, 1, 0x03, 1, 0x23, 0x41, 0x02, 0x90} << 0 << "1111" << 3 << A << 9;
        // 0xC1 is 0x41 with bit 7 set, and each column is flipped within its seven rows: 0x7E
        // becomes 0x01 and 0x09 becomes 0x76. Brightness 0 still counts as lit.
        QTest::newRow("bit 7 inverts") << QList<int>{0x04, 1, 0x21, 0xC1} << 0 << "1100" << 1
                                       << QList<int>{0x01, 0x76, 0x76, 0x76, 0x01} << 0;
        // A user character takes five font bytes, so character 3 starts at byte 15 and the pointer
        // is set to 0x8F. The five stores rely on it stepping on by itself.
        QTest::newRow("user character 3 from font RAM")
            << QList<int>{0x04, 1, 0x05, 0x8F, 0x05, 0x01, 0x05, 0x02, 0x05, 0x04, 0x05, 0x08, 0x05, 0x10, 0x20, 0x03}
            << 0 << "1100" << 0 << QList<int>{0x01, 0x02, 0x04, 0x08, 0x10} << 0;
        // 17 * 5 is 85, or 0x55, hence 0xD5. Only the first column is stored; the others keep
        // their power-up zeros.
        QTest::newRow("user character 17") << QList<int>{0x04, 1, 0x05, 0xD5, 0x05, 0x7F, 0x20, 0x11} << 0 << "1100"
                                           << 0 << QList<int>{0x7F, 0, 0, 0, 0} << 0;
        // Plane 0 holds a space and plane 1 an A. This row and the next make the same writes, so
        // only the render time can change the picture.
        QTest::newRow("phase 1 shows plane 1")
            << QList<int>{0x04, 0x19, 0x20, 0x20, 0x40, 0x41} << 600 << "1100" << 0 << A << 0;
        QTest::newRow("phase 0 shows plane 0")
            << QList<int>{0x04, 0x19, 0x20, 0x20, 0x40, 0x41} << 1100 << "1100" << 0 << blank << 0;
    }

    void rendering()
    {
        QFETCH(QList<int>, writes);
        QFETCH(int, atMs);
        QFETCH(QString, lit);
        QFETCH(int, digit);
        QFETCH(QList<int>, columns);
        QFETCH(int, brightness);
        LedChip chip;
        chip.powerUp(0);
        // Each step takes an address and its data, so a row's list must have an even length.
        for (int i = 0; i < writes.size(); i += 2)
            chip.write(uint8_t(writes[i]), uint8_t(writes[i + 1]), 0);
        const ChipImage image = renderChip(chip, atMs * kMs);
        QString gotLit;
        for (const DigitImage &d : image.digits)
            gotLit += d.lit ? '1' : '0';
        QCOMPARE(gotLit, lit);
        const DigitImage &d = image.digits[size_t(digit)];
        QList<int> got;
        // Packs each column with row r in bit r, the form the rows use: rows 1 to 6 lit give 0x7E.
        for (int c = 0; c < 5; ++c) {
            int col = 0;
            for (int r = 0; r < 7; ++r)
                col |= d.pixel(c, r) << r;
            got << col;
        }
        QCOMPARE(got, columns);
        QCOMPARE(d.brightness, brightness);
    }

    void builtInGlyphsAreDrawnAndDistinct()
    {
        std::set<GlyphColumns> seen;
        // Codes below 0x18 are the 24 user characters. The space is the one code here allowed to
        // be blank, and it skips the distinctness check.
        for (int code = 0x18; code <= 0x7F; ++code) {
            const GlyphColumns g = builtinGlyph(uint8_t(code));
            if (code == 0x20) {
                QCOMPARE(g, GlyphColumns{});
                continue;
            }
            QVERIFY2(g != GlyphColumns{}, qPrintable(QString::number(code, 16)));
            // A column has seven rows, so bit 7 must stay clear.
            for (uint8_t col : g)
                QVERIFY((col & 0x80) == 0);
            QVERIFY2(seen.insert(g).second, qPrintable(QString::number(code, 16)));
        }
        QCOMPARE(builtinGlyph(0x05), GlyphColumns{}); // user characters are not built in
    }

    void registerSummary()
    {
        VirtualBoardFixture f(bus());
        setChips(bus(), true, 2);
        // 0xD3 is 'S' (0x53) with the invert bit, and it must appear third in the plane 0 line.
        // Digits left unwritten read 00, which the summary names user 0.
        writeByteRegister(bus(), Reg::digit(0, 2).address, 0xD3, 1);
        writeByteRegister(bus(), Reg::Digit0Plane1.address, 0x05, 1);
        writeByteRegister(bus(), Reg::Configuration.address,
                          ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink, 1);
        writeByteRegister(bus(), Reg::DisplayTest.address, 1, 1);
        const std::string s = chipSummary(f.spiChip(1));
        // Each part is searched for separately, so the order of the lines is not checked. The last
        // three cover registers this test leaves at their start values.
        for (const char *part : {"Plane 0: 00 user 0, 00 user 0, D3 inverted 'S', 00 user 0", "Plane 1: 05 user 5",
                                 "Configuration: 0D — normal operation, blink on, fast", "Display test: on",
                                 "Font pointer: 80", "Scan limit: 00 (digits 0-1)", "Intensity: 0 0 0 0"})
            QVERIFY2(s.find(part) != std::string::npos, part);
    }
};

// Runs without a GUI application, so no display is needed. The moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestChips)
#include "test_chips.moc"
