// The one wiring table: the design's line assignment, and every view of it (levels, recording, roles) in its order.
#include "core/capture/vcd_stream.h"
#include "core/protocol/port_wiring.h"
#include "core/protocol/wire_levels.h"

#include <QtTest>

class TestPortWiring : public QObject
{
    Q_OBJECT

private slots:
    // The port's lines as the bench is wired: data bits D0–D4 drive them, status bit 6 carries
    // BLINK, each on its DB-25 pin.
    void theLines_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("db25Pin");
        QTest::addColumn<QString>("role");
        QTest::newRow("SPI clock") << 0 << "SPI_CLK" << 1 << 2 << "D0 SPI_CLK";
        QTest::newRow("SPI chip select") << 1 << "SPI_CS" << 2 << 3 << "D1 SPI_CS";
        QTest::newRow("SPI data in") << 2 << "SPI_DIN" << 4 << 4 << "D2 SPI_DIN";
        QTest::newRow("I2C clock") << 3 << "I2C_SCL" << 8 << 5 << "D3 I2C_SCL";
        QTest::newRow("I2C data") << 4 << "I2C_SDA" << 16 << 6 << "D4 I2C_SDA";
        QTest::newRow("BLINK") << 5 << "BLINK" << 64 << 10 << "BLINK";
    }
    void theLines()
    {
        QFETCH(int, line);
        QFETCH(QString, name);
        QFETCH(int, mask);
        QFETCH(int, db25Pin);
        QFETCH(QString, role);
        const PortWiring::Line &l = PortWiring::Lines[line];
        QCOMPARE(QString::fromLatin1(l.name), name);
        QCOMPARE(int(PortWiring::mask(line)), mask);
        QCOMPARE(l.db25Pin, db25Pin);
        QCOMPARE(QString::fromStdString(PortWiring::lineRole(line)), role);
        QCOMPARE(l.input, line == PortWiring::BlinkLine);
        QCOMPARE(l.throughTransistor, name.startsWith("I2C"));
        if (!l.input) {
            // The line's level is bit `line` of the levels; an I2C line is pulled low by its bit.
            const uint8_t idle = wireLevels(0);
            const uint8_t driven = wireLevels(uint8_t(mask));
            QCOMPARE(int(idle ^ driven), 1 << line);
            QCOMPARE(bool(driven & (1 << line)), !l.throughTransistor);
            QVERIFY(PortWiring::DataLinesMask & mask);
        } else {
            QVERIFY(!(PortWiring::DataLinesMask & mask));
        }
        // The recording names its signals after the table, in its order.
        const std::string header = VcdStream::header();
        const std::string var = std::string("$var wire 1 ") + char('a' + line) + ' ' + l.name + " $end";
        QVERIFY2(header.find(var) != std::string::npos, header.c_str());
    }

    // Bits 5–7 of the data register drive nothing: only D0–D4 are data lines.
    void dataLinesMask() { QCOMPARE(int(PortWiring::DataLinesMask), 0x1F); }
};

QTEST_GUILESS_MAIN(TestPortWiring)
#include "test_port_wiring.moc"
