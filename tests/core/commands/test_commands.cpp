// The commands both front ends send whole: the demonstration pattern (what the chips hold after it, that it leaves the bus settings alone, its burst marks) and the test stream's No-Op write.
#include "core/bus/bus.h"
#include "core/commands/demo_pattern.h"
#include "core/commands/test_stream.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "support/virtual_board_fixture.h"

#include <QtTest>

class TestCommands : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

    void demonstrationPattern_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("spiCount");
        QTest::addColumn<int>("i2cCount");
        QTest::addColumn<int>("port");
        QTest::newRow("start values") << true << 1 << 1 << int(Lpt1Address);
        QTest::newRow("KLD7141, five drivers") << false << 5 << 5 << int(Lpt1Address);
        QTest::newRow("sixteen SPI chips on LPT2") << true << 16 << 3 << int(Lpt2Address);
    }

    void demonstrationPattern()
    {
        QFETCH(bool, spi);
        QFETCH(int, spiCount);
        QFETCH(int, i2cCount);
        QFETCH(int, port);
        BusState &settings = bus().state();
        settings.SpiSelected = spi;
        settings.SpiDriverCount = int16_t(spiCount);
        settings.I2cDriverCount = int16_t(i2cCount);
        settings.PortAddress = int16_t(port);
        const BusState before = settings;

        VirtualBoardFixture board(bus()); // two chips in the chain, two on the bus
        PortRecorder rec(bus());
        SendDemonstrationPattern(bus());

        const BusState &after = bus().state();
        QCOMPARE(after.SpiSelected, before.SpiSelected);
        QCOMPARE(after.SpiDriverCount, before.SpiDriverCount);
        QCOMPARE(after.I2cDriverCount, before.I2cDriverCount);
        QCOMPARE(after.PortAddress, before.PortAddress);
        QCOMPARE(after.TestStreamOn, before.TestStreamOn);

        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(values.size(), size_t(1407 + 2210));
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, int32_t(port));
        const std::vector<uint8_t> spiPart(values.begin(), values.begin() + 1407);
        const std::vector<uint8_t> i2cPart(values.begin() + 1407, values.end());
        const auto frames = spiFrames(spiPart);
        QCOMPARE(frames.size(), size_t(21));
        for (const auto &frame : frames)
            QCOMPARE(frame.size(), size_t(67));
        // Chain position 2 is shifted first: its No-Op, then driver 1's digit 0 'S'.
        QCOMPARE(spiWords(frames.front()), std::vector<std::string>({NoOpWord, "0010000001010011"}));
        const auto transactions = i2cTransactions(i2cPart);
        QCOMPARE(transactions.size(), size_t(26));
        for (const auto &t : transactions) {
            QCOMPARE(t.size(), size_t(3));
            QVERIFY2(t[0] == 0xA0 || t[0] == 0xA2, qPrintable(QString::number(t[0], 16)));
        }

        // What the four chips of the virtual board hold afterwards.
        auto shown = [](const LedChip &chip) {
            QString s;
            for (int plane : {0, 1}) {
                for (int d = 0; d < 4; ++d)
                    s += QChar(chip.digitCode(plane, d));
                s += plane == 0 ? "|" : "";
            }
            return s;
        };
        QCOMPARE(shown(board.spiChip(1)), QString("S S | s s"));
        QCOMPARE(shown(board.spiChip(2)), QString("I P | i p"));
        QCOMPARE(shown(board.i2cChip(1)), QString("S  S| ss "));
        QCOMPARE(shown(board.i2cChip(2)), QString("IIP |ii p"));
        for (const LedChip *chip : {&board.spiChip(1), &board.spiChip(2), &board.i2cChip(1), &board.i2cChip(2)}) {
            QCOMPARE(chip->intensity(0), 15);
            QCOMPARE(chip->intensity(3), 15);
            QVERIFY(chip->showsAllDigits());
            QVERIFY(!chip->displayTest());
            QCOMPARE(chip->configuration(), uint8_t(0x19));
        }
    }

    // The pattern is one burst on the port around its 42 register writes, each a burst of its own
    // one deeper; the writes inside are those of the simulated port.
    void demonstrationPatternIsOneBurst_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("LPT1") << int(Lpt1Address);
        QTest::newRow("LPT2") << int(Lpt2Address);
    }

    void demonstrationPatternIsOneBurst()
    {
        QFETCH(int, port);
        bus().state().PortAddress = int16_t(port);
        std::vector<uint8_t> simulated;
        {
            PortRecorder before(bus());
            SendDemonstrationPattern(bus());
            simulated = before.values();
        }
        QCOMPARE(simulated.size(), size_t(1407 + 2210));
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        TestBus ports(std::move(list));
        ports.state() = bus().state();
        PortRecorder rec(ports);
        SendDemonstrationPattern(ports);
        QCOMPARE(rec.values(), simulated);
        // Two chained SPI chips: 67 writes a frame; the I2C steps: 85 writes per addressed chip.
        std::vector<size_t> lengths(DemoPattern.size(), 67);
        for (const DemoStep &step : DemoPattern)
            lengths.push_back(step.global ? 2 * 85 : 85);
        std::vector<int> expected{RecordingPorts::begin(0)};
        auto next = simulated.begin();
        for (size_t length : lengths) {
            expected.push_back(RecordingPorts::begin(1));
            expected.insert(expected.end(), next, next + long(length));
            next += long(length);
            expected.push_back(RecordingPorts::end(1));
        }
        expected.push_back(RecordingPorts::end(0));
        QCOMPARE(next, simulated.end());
        QCOMPARE(recording.log, expected);
        QCOMPARE(recording.probed, std::vector<int32_t>{port});
    }

    // One pass of the test stream: with SPI chips one frame of No-Op words, one per chip; with I2C
    // chips one transaction to the first chip only.
    void testStreamNoOp_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("drivers");
        QTest::addColumn<int>("writes");
        QTest::newRow("SPI, one chip") << true << 1 << 35;
        QTest::newRow("SPI, three chips") << true << 3 << 99;
        QTest::newRow("I2C, four chips") << false << 4 << 85;
    }
    void testStreamNoOp()
    {
        QFETCH(bool, spi);
        QFETCH(int, drivers);
        QFETCH(int, writes);
        setChips(bus(), spi, drivers);
        PortRecorder rec(bus());
        WriteTestStreamNoOp(bus());
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(int(values.size()), writes);
        if (spi)
            QCOMPARE(spiWords(values), std::vector<std::string>(size_t(drivers), NoOpWord));
        else
            QCOMPARE(i2cTransactions(values), std::vector<std::vector<uint8_t>>({{0xA0, 0x00, 0xFF}}));
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "test_commands.moc"
