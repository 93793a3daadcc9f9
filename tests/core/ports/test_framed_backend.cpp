// The framed base: the frames the pins describe, each once, in order, nothing added, handed over where each register write ends; the taps still see every port write.
#include "core/ports/framed_backend.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"

#include <QtTest>

namespace
{

// A frame as a test writes it down: kind, I²C address (or -1 for SPI), bytes.
struct Frame {
    BusFrame::Kind kind;
    int address;
    std::vector<uint8_t> bytes;
    bool read = false;
    bool operator==(const Frame &) const = default;
};

Frame spi(std::vector<uint8_t> bytes) { return {BusFrame::Kind::Spi, -1, std::move(bytes)}; }
Frame i2c(int address, std::vector<uint8_t> bytes) { return {BusFrame::Kind::I2c, address, std::move(bytes)}; }

// What the framed base hands over, kept with how many frames came in each call.
class FrameRecorder final : public FramedBackend
{
public:
    std::string describe() const override { return "frames"; }
    std::vector<Frame> frames;
    std::vector<size_t> calls; // frames per sendFrames()
    bool blink = true;

protected:
    void sendFrames(std::span<const BusFrame> sent) override
    {
        calls.push_back(sent.size());
        for (const BusFrame &f : sent)
            frames.push_back({f.kind, f.kind == BusFrame::Kind::Spi ? -1 : f.address,
                              std::vector<uint8_t>(f.data().begin(), f.data().end()), f.read});
    }
    bool readBlinkLine() override { return blink; }
};

} // namespace

Q_DECLARE_METATYPE(std::vector<uint8_t>)
Q_DECLARE_METATYPE(std::vector<Frame>)

class TestFramedBackend : public QObject
{
    Q_OBJECT

    FreshBus bus;
    FrameRecorder *recorder = nullptr;

private slots:
    void init()
    {
        bus.renew();
        auto backend = std::make_unique<FrameRecorder>();
        recorder = backend.get();
        bus().chooser().installBackend(Lpt1Address, std::move(backend));
    }
    void cleanup() { bus.clear(); }

    // Every SPI register write is one chain frame: 16 bits per chip, the highest position first,
    // sent once at its end; the taps still see all 1 + 32 × chips + 2 port writes.
    void spiChainFrames_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        for (const int chips : {1, 2, 16})
            for (const bool global : {false, true}) {
                QTest::addRow("%d chips, driver 1%s", chips, global ? ", global" : "") << chips << 1 << global;
                if (chips > 1)
                    QTest::addRow("%d chips, driver %d%s", chips, chips, global ? ", global" : "")
                        << chips << chips << global;
            }
        QTest::newRow("3 chips, driver 2") << 3 << 2 << false;
        QTest::newRow("2 chips, driver 5 beyond the chain: No-Ops only") << 2 << 5 << false;
    }
    void spiChainFrames()
    {
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, global);
        setChips(bus(), true, chips);
        PortRecorder rec(bus());
        writeByteRegister(bus(), 0x20, 0x53, driver, global);
        QCOMPARE(recorder->frames, std::vector<Frame>{spi(chainFrame(chips, driver, global, 0x20, 0x53))});
        QCOMPARE(recorder->calls, std::vector<size_t>{1});
        QCOMPARE(rec.values().size(), size_t(1 + 32 * chips + 2));
    }

    // Every I²C register write is one transaction per addressed chip, in increasing address
    // order, all handed over together at the register write's end.
    void i2cTransactions_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::newRow("driver 3") << 4 << 3 << false;
        QTest::newRow("driver 16") << 16 << 16 << false;
        QTest::newRow("global, 1 chip") << 1 << 1 << true;
        QTest::newRow("global, 2 chips") << 2 << 1 << true;
        QTest::newRow("global, 16 chips") << 16 << 1 << true;
    }
    void i2cTransactions()
    {
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, global);
        setChips(bus(), false, chips);
        PortRecorder rec(bus());
        writeByteRegister(bus(), 0x0A, 0x0F, driver, global);
        std::vector<Frame> expected;
        for (int i = global ? 1 : driver; i <= (global ? chips : driver); ++i)
            expected.push_back(i2c(0x50 + i - 1, {0x0A, 0x0F}));
        QCOMPARE(recorder->frames, expected);
        QCOMPARE(recorder->calls, std::vector<size_t>{expected.size()});
        QCOMPARE(rec.values().size(), 85 * expected.size());
    }

    // Inside a longer burst (a font upload), each register write's frames still go out where that
    // register write ends, before the next begins; SPI and I²C keep their order.
    void framesLeaveAtTheEndOfEachRegisterWrite()
    {
        const PortBurst upload(bus(), Lpt1Address);
        setChips(bus(), true, 2);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(recorder->frames, std::vector<Frame>{spi(chainFrame(2, 1, false, 0x20, 0x53))});
        setChips(bus(), false, 2);
        writeByteRegister(bus(), 0x01, 0x02, 2);
        setChips(bus(), true, 2);
        writeByteRegister(bus(), 0x21, 0x54, 2, true);
        QCOMPARE(recorder->frames,
                 (std::vector<Frame>{spi(chainFrame(2, 1, false, 0x20, 0x53)), i2c(0x51, {0x01, 0x02}),
                                     spi(chainFrame(2, 2, true, 0x21, 0x54))}));
        QCOMPARE(recorder->calls, (std::vector<size_t>{1, 1, 1}));
    }

    // Port writes the bench's register writes never make: nothing is added, and what cannot be
    // sent whole is left out as a chain or a bus would leave it. Values are data-register bytes:
    // 2 chip select, 1 clock, 4 data in; 8 and 16 pull SCL and SDA low.
    void portWritesOutsideRegisterWrites_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("writes");
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::newRow("chip select pulsed, nothing clocked: an empty frame")
            << std::vector<uint8_t>{2, 0, 2} << std::vector<Frame>{spi({})};
        QTest::newRow("one bit: fewer than a byte, left out")
            << std::vector<uint8_t>{2, 4, 5, 0, 2} << std::vector<Frame>{spi({})};
        std::vector<uint8_t> nine{2};
        for (int bit = 0; bit < 9; ++bit) // 1, then eight ones: the last eight make the byte
            nine.insert(nine.end(), {uint8_t(bit == 0 ? 0 : 4), uint8_t(bit == 0 ? 1 : 5)});
        nine.insert(nine.end(), {0, 2});
        QTest::newRow("nine bits: the first is the stray one") << nine << std::vector<Frame>{spi({0xFF})};
        QTest::newRow("chip select still low: no frame yet") << std::vector<uint8_t>{2, 4, 5} << std::vector<Frame>{};
        // START, slave 0x50 write (0xA0), STOP right after its acknowledge.
        std::vector<uint8_t> address{18, 26};
        for (int bit = 7; bit >= 0; --bit) {
            const uint8_t sda = (0xA0 >> bit) & 1 ? 0 : 16;
            address.insert(address.end(), {uint8_t(sda + 10), uint8_t(sda + 2), uint8_t(sda + 10)});
        }
        address.insert(address.end(), {26, 18, 26});
        std::vector<uint8_t> quick = address;
        quick.insert(quick.end(), {18, 2});
        QTest::newRow("an I²C transaction of its address alone") << quick << std::vector<Frame>{i2c(0x50, {})};
        std::vector<uint8_t> restarted = address;
        // Data released while the clock is low, the clock released, then the data falls: a START again.
        restarted.insert(restarted.end(), {10, 2});
        restarted.insert(restarted.end(), address.begin(), address.end());
        restarted.insert(restarted.end(), {18, 2});
        QTest::newRow("a repeated START ends the transaction before it")
            << restarted << std::vector<Frame>{i2c(0x50, {}), i2c(0x50, {})};
        std::vector<uint8_t> read{18, 26};
        for (int bit = 7; bit >= 0; --bit) {
            const uint8_t sda = (0xA1 >> bit) & 1 ? 0 : 16;
            read.insert(read.end(), {uint8_t(sda + 10), uint8_t(sda + 2), uint8_t(sda + 10)});
        }
        read.insert(read.end(), {26, 18, 26, 18, 2});
        Frame readFrame = i2c(0x50, {});
        readFrame.read = true;
        QTest::newRow("a read is passed on, marked") << read << std::vector<Frame>{readFrame};
        QTest::newRow("START then STOP, no byte: nothing") << std::vector<uint8_t>{18, 2} << std::vector<Frame>{};
    }
    void portWritesOutsideRegisterWrites()
    {
        QFETCH(std::vector<uint8_t>, writes);
        QFETCH(std::vector<Frame>, frames);
        {
            const PortBurst burst(bus(), Lpt1Address);
            for (const uint8_t value : writes)
                bus().DlPortWritePortUchar(Lpt1Address, value);
            QVERIFY(recorder->frames.empty()); // held until the burst ends
        }
        QCOMPARE(recorder->frames, frames);
    }

    // A frame completed outside every burst goes out at once; a BLINK read sends what a burst still
    // holds first, and then reads.
    void outsideABurstAndBeforeAReadNothingWaits()
    {
        for (const uint8_t value : {2, 0, 2})
            bus().DlPortWritePortUchar(Lpt1Address, value);
        QCOMPARE(recorder->frames, std::vector<Frame>{spi({})});
        bus().beginBurst(Lpt1Address);
        for (const uint8_t value : {0, 2})
            bus().DlPortWritePortUchar(Lpt1Address, value);
        QCOMPARE(recorder->frames.size(), size_t(1));
        recorder->blink = false;
        QCOMPARE(bus().DlPortReadPortUshort(Lpt1Address + 1), uint16_t(0x0438));
        QCOMPARE(recorder->frames.size(), size_t(2));
        bus().endBurst(Lpt1Address);
        QCOMPARE(recorder->frames.size(), size_t(2)); // nothing twice
    }
};

int runFramedBackendTests(int argc, char **argv)
{
    TestFramedBackend tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_framed_backend.moc"
