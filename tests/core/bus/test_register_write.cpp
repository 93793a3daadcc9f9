// The register write on the port: SPI chain frames and I2C transactions, write for write, and the burst marks around them.
#include "core/fonts/font_upload.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "support/test_bus.h"

#include <QtTest>

namespace
{

std::vector<uint8_t> bits(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// `values` cut into register writes of `perWrite` writes, each one burst at `depth` (the marks a
// recording backend logs), inside one burst at depth 0 around them all when `depth` is 1.
std::vector<int> inBursts(const std::vector<uint8_t> &values, size_t perWrite, int depth = 0)
{
    std::vector<int> log;
    if (depth > 0)
        log.push_back(RecordingPorts::begin(0));
    for (size_t i = 0; i < values.size(); i += perWrite) {
        log.push_back(RecordingPorts::begin(depth));
        log.insert(log.end(), values.begin() + long(i), values.begin() + long(std::min(values.size(), i + perWrite)));
        log.push_back(RecordingPorts::end(depth));
    }
    if (depth > 0)
        log.push_back(RecordingPorts::end(0));
    return log;
}

// A bus whose every address the recording backend serves, with the settings of `like`.
std::unique_ptr<TestBus> recordingBus(RecordingPorts &recording, const Bus &like)
{
    PortBackendFactories list;
    list.push_back(recordingBackend(recording));
    auto bus = std::make_unique<TestBus>(std::move(list));
    bus->state() = like.state();
    return bus;
}

} // namespace

class TestRegisterWrite : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init() { bus.renew(); }
    void cleanup() { bus.clear(); }

    void spiExampleFrameIsExact()
    {
        PortRecorder rec(bus());
        bus().WriteDriverRegister("00100000", "01010011", 1, false);
        // CS; address 0x20; data 0x53; clock low; CS rises.
        const std::vector<uint8_t> expected = bits(
            {2, 0, 1, 0, 1, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 0, 1, 4, 5, 4, 5, 0, 2});
        QCOMPARE(rec.values(), expected);
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 888);
    }

    void frameLengthsAndWords_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<int>("expectedWrites");
        QTest::addColumn<QStringList>("expectedWords"); // SPI: words in shift order; I2C: slave bytes
        const QString op = "0000000011111111", w = "0010000001010011";
        QTest::newRow("spi 1 chip") << true << 1 << 1 << false << 35 << QStringList{w};
        QTest::newRow("spi 3 chips driver 2") << true << 3 << 2 << false << 99 << QStringList{op, w, op};
        QTest::newRow("spi driver beyond chain") << true << 2 << 5 << false << 67 << QStringList{op, op};
        QTest::newRow("spi 16 chips global") << true << 16 << 1 << true << 515 << QStringList(16, w);
        QTest::newRow("spi 16 chips driver 1") << true << 16 << 1 << false << 515 << (QStringList(15, op) << w);
        QTest::newRow("i2c driver 1") << false << 1 << 1 << false << 85 << QStringList{"A0"};
        QTest::newRow("i2c driver 3") << false << 4 << 3 << false << 85 << QStringList{"A4"};
        QTest::newRow("i2c driver 16") << false << 16 << 16 << false << 85 << QStringList{"BE"};
        QTest::newRow("i2c driver 0 has no slave") << false << 16 << 0 << false << 0 << QStringList{};
        QTest::newRow("i2c driver 17 has no slave") << false << 16 << 17 << false << 0 << QStringList{};
        QTest::newRow("i2c global 2") << false << 2 << 1 << true << 170 << QStringList{"A0", "A2"};
        QTest::newRow("i2c global 16") << false << 16 << 7 << true << 1360
                                       << QStringList{"A0", "A2", "A4", "A6", "A8", "AA", "AC", "AE",
                                                      "B0", "B2", "B4", "B6", "B8", "BA", "BC", "BE"};
    }

    void frameLengthsAndWords()
    {
        QFETCH(bool, spi);
        QFETCH(int, count);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, expectedWrites);
        QFETCH(QStringList, expectedWords);
        BusState &b = bus().state();
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        PortRecorder rec(bus());
        bus().WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(int(values.size()), expectedWrites);
        QStringList got;
        if (spi) {
            for (const std::string &word : spiWords(values))
                got << QString::fromStdString(word);
        } else {
            for (const auto &t : i2cTransactions(values)) {
                QCOMPARE(t.size(), size_t(3));
                QCOMPARE(t[1], uint8_t(0x20));
                QCOMPARE(t[2], uint8_t(0x53));
                got << QString::asprintf("%02X", t[0]);
            }
        }
        QCOMPARE(got, expectedWords);
        // Lines 5..7 are never driven; SPI leaves the I2C lines released, I2C keeps chip select
        // high; every frame ends with only chip select high.
        for (uint8_t v : values) {
            QVERIFY2((v & 0xE0) == 0 && v <= 26, qPrintable(QString::number(v)));
            QVERIFY2(spi ? (v & 0x18) == 0 : (v & 0x02) != 0, qPrintable(QString::number(v)));
        }
        if (!values.empty())
            QCOMPARE(values.back(), uint8_t(2));
    }

    void i2cTransactionIsExact()
    {
        bus().state().SpiSelected = false;
        PortRecorder rec(bus());
        bus().WriteDriverRegister("00000000", "11111111", 1, false);
        const std::vector<uint8_t> v = rec.values();
        QCOMPARE(v.size(), size_t(85));
        // START, the slave byte's first bit (1: data released), its second (0: data held low), ..., STOP.
        QCOMPARE(std::vector<uint8_t>(v.begin(), v.begin() + 8), bits({18, 26, 10, 2, 10, 26, 18, 26}));
        QCOMPARE(std::vector<uint8_t>(v.end() - 2, v.end()), bits({18, 2}));
        // Ninth clock after the slave byte holds data low.
        QCOMPARE(std::vector<uint8_t>(v.begin() + 26, v.begin() + 29), bits({26, 18, 26}));
    }

    void slaveByteFollowsTheAddressPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("driver");
        QTest::addColumn<int>("slaveByte");
        QTest::newRow("default, driver 3") << "1010000x" << 3 << 0xA4;
        QTest::newRow("other high bits") << "0110000x" << 1 << 0x60;
        QTest::newRow("only '1' counts") << "x11" << 16 << 0x7E;
        QTest::newRow("short pattern") << "1" << 2 << 0x82;
    }

    void slaveByteFollowsTheAddressPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(int, driver);
        QFETCH(int, slaveByte);
        bus().state().SpiSelected = false;
        bus().state().I2cAddressPattern = pattern.toStdString();
        PortRecorder rec(bus());
        bus().WriteDriverRegister("00100000", "01010011", int16_t(driver), false);
        QCOMPARE(int(i2cTransactions(rec.values()).at(0).at(0)), slaveByte);
    }

    void shortAndOddDataTexts_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("byte");
        QTest::newRow("1x1") << "1x1" << 0xA0;
        QTest::newRow("empty") << "" << 0x00;
        QTest::newRow("1") << "1" << 0x80;
        QTest::newRow("ninth ignored") << "000000001" << 0x00;
        QTest::newRow("2s are zeros") << "22222221" << 0x01;
    }

    void shortAndOddDataTexts()
    {
        QFETCH(QString, data);
        QFETCH(int, byte);
        const std::string text = data.toStdString();
        for (bool spi : {true, false}) {
            bus().state().SpiSelected = spi;
            PortRecorder rec(bus());
            bus().WriteDriverRegister("00100000", text, 1, false);
            const int got = spi ? std::stoi(spiWords(rec.values()).at(0).substr(8), nullptr, 2)
                                : i2cTransactions(rec.values()).at(0).at(2);
            QCOMPARE(got, byte);
        }
    }

    void writesFollowThePortAddress()
    {
        bus().state().PortAddress = 632;
        PortRecorder rec(bus());
        bus().WriteDriverRegister("00000001", "00000000", 1, false);
        QCOMPARE(rec.writes.size(), size_t(35));
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 632);
    }

    // Each register write is one burst, an SPI frame or all the I2C transactions of a global
    // write; the writes inside are those the taps see, unchanged.
    void burstMarksAroundEveryTransaction_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<int>("perBurst");
        QTest::newRow("spi 1 chip") << true << 1 << 1 << false << 35;
        QTest::newRow("spi 16 chips global") << true << 16 << 1 << true << 515;
        QTest::newRow("i2c driver 2") << false << 4 << 2 << false << 85;
        QTest::newRow("i2c global 3: one burst") << false << 3 << 1 << true << 255;
        QTest::newRow("i2c driver 17: nothing") << false << 16 << 17 << false << 85;
    }

    void burstMarksAroundEveryTransaction()
    {
        QFETCH(bool, spi);
        QFETCH(int, count);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, perBurst);
        BusState &b = bus().state();
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        std::vector<uint8_t> simulated;
        {
            PortRecorder before(bus()); // the same write on the simulated port
            bus().WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
            simulated = before.values();
        }
        RecordingPorts recording;
        const std::unique_ptr<TestBus> ports = recordingBus(recording, bus());
        PortRecorder rec(*ports);
        ports->WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        QCOMPARE(rec.values(), simulated);
        QCOMPARE(recording.log, inBursts(simulated, size_t(perBurst)));
    }

    // The font upload is one burst around its 121 register writes, and each register write inside
    // it is still a burst of its own, one deeper: a backend that sends bursts whole sends the upload
    // at once, one that sends frames sees where each register write ends.
    void fontUploadIsOneBurstAroundItsRegisterWrites_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::newRow("spi") << true;
        QTest::newRow("i2c") << false;
    }

    void fontUploadIsOneBurstAroundItsRegisterWrites()
    {
        QFETCH(bool, spi);
        bus().state().SpiSelected = spi;
        bus().state().SpiDriverCount = bus().state().I2cDriverCount = 2;
        std::string fonts(840, '0');
        for (size_t i = 0; i < fonts.size(); i += 3)
            fonts[i] = '1';
        std::vector<uint8_t> simulated;
        {
            PortRecorder before(bus());
            UploadFonts(bus(), "00000101", fonts, 1, true);
            simulated = before.values();
        }
        QCOMPARE(simulated.size(), size_t(121 * (spi ? 67 : 170)));
        RecordingPorts recording;
        const std::unique_ptr<TestBus> ports = recordingBus(recording, bus());
        PortRecorder rec(*ports);
        UploadFonts(*ports, "00000101", fonts, 1, true);
        QCOMPARE(rec.values(), simulated);
        QCOMPARE(recording.log, inBursts(simulated, simulated.size() / 121, 1));
    }

    // Once the stop flag is set no register write starts, and the one under way finishes: a stop in
    // the middle of the font upload's second frame leaves two whole frames on the port, chip select
    // high again, and every burst closed.
    void noRegisterWriteStartsOnceStopped()
    {
        RecordingPorts recording;
        const std::unique_ptr<TestBus> ports = recordingBus(recording, bus());
        std::atomic<bool> stop{false};
        ports->stopWritesOnceSet(&stop);
        PortRecorder rec(*ports);
        {
            const SetAfterWrites signal(ports->access(), 35 + 10, stop);
            UploadFonts(*ports, "00000101", std::string(840, '1'), 1, false);
        }
        QCOMPARE(rec.values().size(), size_t(2 * 35));
        QCOMPARE(rec.values().back() & ports->state().SpiCsMask, ports->state().SpiCsMask);
        QCOMPARE(recording.log, inBursts(rec.values(), 35, 1));
        ports->WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rec.values().size(), size_t(2 * 35));
        // Without the flag, every write goes out again.
        ports->stopWritesOnceSet(nullptr);
        ports->WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rec.values().size(), size_t(3 * 35));
    }
};

QTEST_GUILESS_MAIN(TestRegisterWrite)
#include "test_register_write.moc"
