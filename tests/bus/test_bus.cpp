// Port sequences of the register write, and the choice of port backend.
#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/bus/write_driver_register.h"
#include "core/fonts/font_upload.h"
#include "core/ports/backend_list.h"
#include "core/ports/gpio_lines_backend.h"
#include "core/ports/port_access.h"
#include "core/ports/usb_bitbang_backend.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"

#include <QTemporaryDir>
#include <QtTest>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace
{

// Takes ints so that port values can be written as bare literals such as {2, 0, 1}; the range
// constructor then narrows each to a byte. A value above 255 would lose its high bits silently, so
// the lists passed here must hold byte values.
std::vector<uint8_t> bits(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// The recording backend's log is a list of ints in which written bytes and burst marks stand in
// order. These two short names let an expected log read as a sequence, for example {B, 2, 0, 1, E,
// 2}.
constexpr int B = RecordingPorts::BurstBegins;
constexpr int E = RecordingPorts::BurstEnds;

// `values` cut into bursts of `perBurst` writes, each between a begin and an end mark.
std::vector<int> inBursts(const std::vector<uint8_t> &values, size_t perBurst)
{
    // Steps through the values perBurst at a time, so perBurst must be above zero or a non-empty
    // list would never end. An empty list gives an empty log without any marks, which is what the
    // I2C row for driver 17 expects. Example: 255 values at 85 per burst give three groups of 87
    // entries each.
    std::vector<int> log;
    for (size_t i = 0; i < values.size(); i += perBurst) {
        log.push_back(B);
        // The end is clipped to the list's size, so a last group shorter than perBurst is still
        // closed with its own end mark instead of reading past the values.
        log.insert(log.end(), values.begin() + long(i), values.begin() + long(std::min(values.size(), i + perBurst)));
        log.push_back(E);
    }
    return log;
}

// The ppdev backend over the fakes (without kernel entries 0x378 is /dev-fake/parport0), then the
// recording backend.
PortBackendFactories ppdevThenRecording(RecordingPorts &recording, const std::string &procRoot = "/nonexistent-proc")
{
    // The order of this list is the order in which the automatic choice asks the backends, so
    // ppdev comes first. The recording backend writes into the caller's object, which therefore
    // has to be declared before the TestPorts that takes the list and outlive it.
    PortBackendFactories list = fakePpdevBackends(procRoot);
    list.push_back(recordingBackend(recording));
    return list;
}

// One register write, or a whole font upload, as the panel's commands make them.
void sendCommand(const QString &command)
{
    BusState &b = busState();
    // Anything that does not begin with "i2c" runs over SPI, so the font commands do too. This
    // changes the shared bus state and is not undone here; init() restores the defaults before the
    // next test or data row.
    b.SpiSelected = !command.startsWith("i2c");
    // The chip count is read from the end of the text: "spi 16" gives 16 chips, "spi 1" gives one.
    // Both counts are set, so the same command text works whichever bus is selected.
    b.SpiDriverCount = b.I2cDriverCount = command.endsWith("16") ? 16 : 1;
    // A font of 840 ones goes out as one upload and returns before the single register write
    // below. With 16 chips on SPI that is 121 register writes of 515 port values, 62315 in all,
    // the number the tap and USB tests expect.
    if (command.startsWith("font")) {
        UploadFonts("00000101", std::string(840, '1'), 1, true);
        return;
    }
    // Sixteen chips are written globally and a single chip as driver 1. On I2C a global write is
    // one transaction per chip, so "i2c 16" gives 16 transactions, while on SPI it stays one long
    // frame.
    WriteDriverRegister("00100000", "01010011", 1, command.endsWith("16"));
}

// An FT232H with the serial number FT1ABC, held by the serial-port driver.
const QStringList oneAdapter{"1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio"};
// A candidate's id is the adapter's serial number, a slash and the channel letter. This one names
// the first channel of the adapter above, so the two constants have to keep the same serial
// number.
const PortSelection theAdapter{UsbBitBangFactory::Id, "FT1ABC/A"};

// Counts the calls a tap gets and the writes in them; may ask to see each write as it is made.
struct CountingTap final : PortTap {
    // Set by a test before the tap is added. One tap that answers true here makes the port hand
    // over writes one by one to the other taps as well, which tapsSeeABurstInRuns checks.
    bool eachWrite = false;
    int calls = 0;
    size_t writes = 0;
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        // A call may carry one value or a whole run, so calls and values are counted apart. A
        // 16-chip SPI frame inside a burst gives 1 call and 515 writes; with a tap that wants each
        // write it gives 515 calls and 515 writes.
        ++calls;
        writes += values.size();
    }
    bool needsEachWrite() const override { return eachWrite; }
};

// A backend and a tap that note, in one list, each write they are given ("w3", "t3") and each
// status read ("read").
struct EventLog {
    // Port and Tap hold a reference to a list owned by the test, not a copy. Sharing one list is
    // what makes the order between backend and tap visible; the list must outlive both objects.
    QStringList events;
    struct Port final : PortBackend {
        QStringList &events;
        explicit Port(QStringList &e) : events(e) {}
        void writeData(uint8_t value) override { events << QString("w%1").arg(value); }
        uint16_t readStatusWord() override
        {
            events << "read";
            // The low byte is the status and the high byte the control register, as in a real
            // status word. The test that uses this backend looks at when the read happens and not
            // at the value.
            return 0x0478;
        }
        std::string describe() const override { return "event log"; }
    };
    struct Tap final : PortTap {
        QStringList &events;
        explicit Tap(QStringList &e) : events(e) {}
        void portWritten(int32_t, std::span<const uint8_t> values) override
        {
            // A run is taken apart into one event per value, so the expected list shows the order
            // of the values and says nothing about how many calls brought them.
            for (const uint8_t v : values)
                events << QString("t%1").arg(v);
        }
    };
};

} // namespace

// The tests drive the real register write, font upload and port selection, and look at what comes
// out in three places: the recorder or tap on the current port access, the fake device behind a
// backend, and the PortChoice that says who serves an address. A TestPorts holds the port access
// built from a test's own backend list. A usual test sets the bus state and the fakes first, then
// makes the TestPorts, then the recorder, and writes last, because an address gets its backend
// when it is first used or selected.
class TestBus : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and before every data row. The bus state, the
    // current port access and both fakes are shared by the whole program, so without it an errno
    // or chip count set by one row would leak into the next.
    void init()
    {
        useSimulatedPort();
        loadBusDefaults();
        // Assigning an empty value clears the injected errors as well as what the fake has
        // recorded, such as the bytes written and the path opened. Tests can therefore compare
        // totals instead of differences.
        fakePpdev() = {};
        fakeUsb() = {};
    }

    // In these values 2 is chip select, 1 the clock and 4 the data. Each bit takes two writes, the
    // data with the clock low and the same data with the clock high, so a 0 is "0, 1" and a 1 is
    // "4, 5". With the opening 2 and the closing 0 and 2 that makes 1 + 16 × 2 + 2 = 35 writes.
    void spiExampleFrameIsExact()
    {
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        // CS; address 0x20; data 0x53; clock low; CS rises.
        const std::vector<uint8_t> expected = bits(
            {2, 0, 1, 0, 1, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 0, 1, 4, 5, 4, 5, 0, 2});
        QCOMPARE(rec.values(), expected);
        // 888 is 0x378, the address in the default bus state; writesFollowThePortAddress does the
        // same for 632.
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 888);
    }

    void frameLengthsAndWords_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        // An SPI frame takes 32 writes per chip plus 3 for chip select and the last clock low: 35
        // for one chip, 67 for two, 99 for three and 515 for sixteen. An I2C transaction takes 85
        // writes whatever the chip count, and a global write repeats it per chip.
        QTest::addColumn<int>("expectedWrites");
        QTest::addColumn<QStringList>("expectedWords"); // SPI: words in shift order; I2C: slave bytes
        // op is the word for a chip that is not addressed: register 0 with data 0xFF. w is the
        // word under test, register 0x20 with data 0x53, the same pair that the I2C branch checks
        // byte by byte.
        const QString op = "0000000011111111", w = "0010000001010011";
        QTest::newRow("spi 1 chip") << true << 1 << 1 << false << 35 << QStringList{w};
        QTest::newRow("spi 3 chips driver 2") << true << 3 << 2 << false << 99 << QStringList{op, w, op};
        // Over SPI a driver number beyond the chain still sends a full frame, with the filler word
        // for each chip, so no chip changes its registers. Over I2C such a number sends nothing at
        // all; see the rows for drivers 0 and 17.
        QTest::newRow("spi driver beyond chain") << true << 2 << 5 << false << 67 << QStringList{op, op};
        QTest::newRow("spi 16 chips global") << true << 16 << 1 << true << 515 << QStringList(16, w);
        // The words are listed in shift order. Driver 1's word goes out last, behind fifteen
        // fillers, because what is shifted first travels furthest down the chain.
        QTest::newRow("spi 16 chips driver 1") << true << 16 << 1 << false << 515 << (QStringList(15, op) << w);
        // The slave byte is 0xA0 plus twice the driver number less one, which leaves the lowest
        // bit clear for a write. Driver 3 gives 0xA4 and driver 16 gives 0xA0 + 30 = 0xBE.
        QTest::newRow("i2c driver 1") << false << 1 << 1 << false << 85 << QStringList{"A0"};
        QTest::newRow("i2c driver 3") << false << 4 << 3 << false << 85 << QStringList{"A4"};
        QTest::newRow("i2c driver 16") << false << 16 << 16 << false << 85 << QStringList{"BE"};
        QTest::newRow("i2c driver 0 has no slave") << false << 16 << 0 << false << 0 << QStringList{};
        QTest::newRow("i2c driver 17 has no slave") << false << 16 << 17 << false << 0 << QStringList{};
        QTest::newRow("i2c global 2") << false << 2 << 1 << true << 170 << QStringList{"A0", "A2"};
        // The driver number, here 7, plays no part in a global write: all sixteen slaves are
        // written in order from the first. 16 × 85 = 1360.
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
        BusState &b = busState();
        b.SpiSelected = spi;
        // Both counts are set, so a row needs to name just one number; the selected bus decides
        // which of the two is used.
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(int(values.size()), expectedWrites);
        QStringList got;
        if (spi) {
            for (const std::string &word : spiWords(values))
                got << QString::fromStdString(word);
        } else {
            for (const auto &t : i2cTransactions(values)) {
                // Three bytes make a whole transaction: slave, register and data. The size is
                // checked before the bytes are indexed, and QCOMPARE leaves the function on a
                // mismatch, so a short transaction is reported and not read past its end.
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
            // 26 is 16 + 8 + 2, both I2C lines pulled low with chip select high, the largest value
            // either protocol should produce. The mask test alone would let through 27 to 31,
            // where SPI clock or data bits are mixed with the I2C ones.
            QVERIFY2((v & 0xE0) == 0 && v <= 26, qPrintable(QString::number(v)));
            // The two protocols share one port, so each must leave the other's chips alone. A set
            // bit in 0x18 pulls an I2C line low, and chip select low would open an SPI frame;
            // either would disturb the bus that is not selected.
            QVERIFY2(spi ? (v & 0x18) == 0 : (v & 0x02) != 0, qPrintable(QString::number(v)));
        }
        // The guard is for the I2C rows with no slave, which write nothing; back() on an empty
        // vector is undefined.
        if (!values.empty())
            QCOMPARE(values.back(), uint8_t(2));
    }

    // In these values 8 pulls the I2C clock low, 16 pulls the data low and 2 keeps the SPI chip
    // select high. 18 then 26 is START: data falls while the clock is high, then the clock falls.
    // A 1 bit is 10, 2, 10 and a 0 bit is 26, 18, 26, so data changes while the clock is low.
    void i2cTransactionIsExact()
    {
        busState().SpiSelected = false;
        PortRecorder rec;
        WriteDriverRegister("00000000", "11111111", 1, false);
        const std::vector<uint8_t> v = rec.values();
        // START takes 2 writes, each of the three bytes takes 9 clocks of 3 writes, and STOP takes
        // 2: 2 + 3 × 27 + 2 = 85. The ninth clock of the slave byte therefore begins at index 2 +
        // 8 × 3 = 26, the offset used in the last check.
        QCOMPARE(v.size(), size_t(85));
        // START, the slave byte's first bit (1: data released), its second (0: data held low), ..., STOP.
        QCOMPARE(std::vector<uint8_t>(v.begin(), v.begin() + 8), bits({18, 26, 10, 2, 10, 26, 18, 26}));
        // STOP: 18 has the clock released with data still low, then 2 releases the data while the
        // clock is high. It also leaves the port at its idle value.
        QCOMPARE(std::vector<uint8_t>(v.end() - 2, v.end()), bits({18, 2}));
        // Ninth clock after the slave byte holds data low.
        QCOMPARE(std::vector<uint8_t>(v.begin() + 26, v.begin() + 29), bits({26, 18, 26}));
    }

    // The pattern is read from the left, most significant bit first. Any character other than '1'
    // counts as 0, and missing places are 0. Twice the driver number less one then goes into the
    // low bits.
    void slaveByteFollowsTheAddressPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("driver");
        QTest::addColumn<int>("slaveByte");
        QTest::newRow("default, driver 3") << "1010000x" << 3 << 0xA4;
        QTest::newRow("other high bits") << "0110000x" << 1 << 0x60;
        // "x11" reads as 0110 0000, which is 0x60. Driver 16 adds 30, or 0x1E, giving 0x7E.
        QTest::newRow("only '1' counts") << "x11" << 16 << 0x7E;
        // A single '1' sets just the top bit, 0x80, and driver 2 adds 2. Filling up from the left
        // instead would have put that bit at the bottom.
        QTest::newRow("short pattern") << "1" << 2 << 0x82;
    }
    void slaveByteFollowsTheAddressPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(int, driver);
        QFETCH(int, slaveByte);
        busState().SpiSelected = false;
        busState().I2cAddressPattern = pattern.toStdString();
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", int16_t(driver), false);
        // at() is used instead of an index so that a write producing no transaction ends the test
        // with an exception and not with a read of memory that is not there.
        QCOMPARE(int(i2cTransactions(rec.values()).at(0).at(0)), slaveByte);
    }

    // A data text follows the same rules as the address pattern: leftmost character first, only
    // '1' sets a bit, short texts are filled with zeros on the right and anything after the eighth
    // character is dropped. "1x1" becomes 1010 0000, or 0xA0.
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
        // Both buses are run in one row because they must send the same byte for the same text.
        // The recorder is made anew in each pass, so the first frame's values do not mix with the
        // second's.
        for (bool spi : {true, false}) {
            busState().SpiSelected = spi;
            PortRecorder rec;
            WriteDriverRegister("00100000", text, 1, false);
            // An SPI word comes back as sixteen characters of 0 and 1. The first eight are the
            // register address, so substr(8) leaves the data byte, parsed in base 2. On I2C the
            // data is the third byte of the transaction.
            const int got = spi ? std::stoi(spiWords(rec.values()).at(0).substr(8), nullptr, 2)
                                : i2cTransactions(rec.values()).at(0).at(2);
            QCOMPARE(got, byte);
        }
    }

    void writesFollowThePortAddress()
    {
        // The address is read from the bus state at the time of the write, so changing it here is
        // enough; 632 is 0x278.
        busState().PortAddress = 632;
        PortRecorder rec;
        WriteDriverRegister("00000001", "00000000", 1, false);
        QCOMPARE(rec.writes.size(), size_t(35));
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 632);
    }

    // The kernel's own table decides when it lists the address, even if that swaps the usual
    // numbers: 888 can be parport1. Without any entry, 888 falls back to parport0 and 632 to
    // parport1.
    void deviceMapping_data()
    {
        QTest::addColumn<QStringList>("procEntries"); // "name=base-addr contents"
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("device");
        QTest::newRow("no proc entries, LPT1") << QStringList{} << 888 << "parport0";
        QTest::newRow("no proc entries, LPT2") << QStringList{} << 632 << "parport1";
        QTest::newRow("proc maps 888 to parport1")
            << QStringList{"parport0=632\t1912", "parport1=888\t-1"} << 888 << "parport1";
        QTest::newRow("proc maps 632 to parport0")
            << QStringList{"parport0=632\t1912", "parport1=888\t-1"} << 632 << "parport0";
    }
    void deviceMapping()
    {
        QFETCH(QStringList, procEntries);
        QFETCH(int, base);
        QFETCH(QString, device);
        QTemporaryDir dev;
        FakeKernelPorts proc(procEntries);
        TestPorts ports(fakePpdevBackends(proc.root(), dev.path().toStdString()));
        // Nothing is written in this test, so the backend is asked for directly. That makes the
        // choice which the next line reads.
        ports.access.backendFor(base);
        const PortChoice *choice = ports.access.choice(base);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->backendName), "ppdev " + dev.path() + "/" + device);
        // The path the fake was asked to open is checked besides the reported name, so a right
        // label on a wrongly opened device would not pass.
        QCOMPARE(QString::fromStdString(fakePpdev().openedPath), dev.path() + "/" + device);
        QCOMPARE(choice->failure, PortFailure::None);
    }

    // The same errno means different things depending on whether the kernel lists a port at the
    // address. ENOENT on open is a missing driver when it does and a missing port when it does
    // not; ENXIO on claiming is a busy port in the first case and no port in the second. A
    // failRequest of 0 goes with the rows where opening itself fails.
    void failureReasons_data()
    {
        QTest::addColumn<bool>("kernelHasPort");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<unsigned long>("failRequest");
        QTest::addColumn<int>("failErrno");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("remedy");
        QTest::newRow("no port") << false << ENOENT << 0ul << 0 << int(PortFailure::NoPort) << "no parallel port";
        QTest::newRow("no ppdev module") << true << ENOENT << 0ul << 0 << int(PortFailure::NoDriver)
                                         << "modprobe ppdev";
        QTest::newRow("node without ppdev driver")
            << true << ENXIO << 0ul << 0 << int(PortFailure::NoDriver) << "modprobe ppdev";
        QTest::newRow("node without a port")
            << false << ENXIO << 0ul << 0 << int(PortFailure::NoPort) << "no parallel port";
        QTest::newRow("permission denied")
            << true << EACCES << 0ul << 0 << int(PortFailure::PermissionDenied) << "lp group";
        // This row and the next feed in the same failure but look for different parts of the
        // message, because a claimed port may be held by lp or by something else and the text has
        // to cover both.
        QTest::newRow("held by lp") << true << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::Busy)
                                    << "modprobe -r lp";
        QTest::newRow("held by another program")
            << true << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::Busy) << "another driver or program";
        QTest::newRow("no port behind node")
            << false << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::NoPort) << "no parallel port";
        QTest::newRow("not a port") << true << 0 << (unsigned long)PPEXCL << ENOTTY << int(PortFailure::NotAPort)
                                    << "not a parallel port";
    }
    void failureReasons()
    {
        QFETCH(bool, kernelHasPort);
        QFETCH(int, openErrno);
        QFETCH(unsigned long, failRequest);
        QFETCH(int, failErrno);
        QFETCH(int, failure);
        QFETCH(QString, remedy);
        FakeKernelPorts proc(kernelHasPort ? QStringList{"parport0=888\t1912"} : QStringList{});
        fakePpdev().openErrno = openErrno;
        fakePpdev().failRequest = failRequest;
        fakePpdev().failErrno = failErrno;
        TestPorts ports(fakePpdevBackends(proc.root(), "/nonexistent-dev"));
        PortAccess &access = ports.access;
        std::vector<PortChoice> told;
        // The listener has to be in place before the first write, since that write makes the
        // choice and reports the failure. The choice is copied into the list, as it is looked at
        // after further writes.
        access.addFailureListener([&](const PortChoice &c) { told.push_back(c); });

        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        // 889 is the status register, one above the base address, and 0x40 is bit 6. The read is
        // placed between two writes to show that it neither disturbs the fallback nor causes a
        // second report.
        QCOMPARE(DlPortReadPortUshort(889) & 0x40, 0x40); // simulated: BLINK pulled up
        WriteDriverRegister("00100000", "01010011", 1, false);

        QCOMPARE(rec.writes.size(), size_t(70)); // writes go on, to the simulated port
        QVERIFY(fakePpdev().written.empty());
        QCOMPARE(told.size(), size_t(1)); // told once per address
        // The enum travels through the data table as an int, since a plain int column needs no
        // metatype or text conversion for PortFailure.
        QCOMPARE(int(told[0].failure), failure);
        QCOMPARE(QString::fromStdString(told[0].backendName), QString("simulated"));
        const QString message = QString::fromStdString(portFailureMessage(told[0]));
        QVERIFY2(message.contains(remedy, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(message.contains("0x378") && message.contains("simulated port"), qPrintable(message));
    }

    void workingPortThenLost()
    {
        TestPorts ports(fakePpdevBackends("/nonexistent-proc", "/dev-fake"));
        PortAccess &access = ports.access;
        int toldCount = 0;
        PortFailure told = PortFailure::None;
        access.addFailureListener([&](const PortChoice &c) {
            ++toldCount;
            told = c.failure;
        });

        // 0x38 has bit 6 clear, while the simulated port reads it as set. A low BLINK therefore
        // proves that the value came from the ppdev device.
        fakePpdev().status = 0x38; // BLINK low on the real port
        QCOMPARE(DlPortReadPortUshort(889) & 0xFF, 0x38);
        QCOMPARE(DlPortReadPortUshort(889) >> 8, 0x0C); // high byte: control register
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(fakePpdev().written.size(), size_t(35));
        QCOMPARE(QString::fromStdString(access.choice(888)->backendName), QString("ppdev /dev-fake/parport0"));
        // A port that is served causes no call to the listener; the count starts to matter only
        // after the writes below fail.
        QCOMPARE(toldCount, 0);

        // The error is injected after the port has already served a frame, so this is a loss and
        // not a failed open. The switch to the simulated port has to happen inside the first of
        // the two register writes, without losing a recorded value.
        fakePpdev().writeErrno = ENODEV; // unplugged
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        WriteDriverRegister("00100000", "01010011", 1, false);
        // Both frames are complete for the taps, 2 × 35 writes, although the device failed at the
        // start of the first. The second frame goes straight to the simulated port, so the
        // listener is not called again.
        QCOMPARE(rec.writes.size(), size_t(70));
        QCOMPARE(toldCount, 1);
        QCOMPARE(told, PortFailure::Lost);
        QCOMPARE(access.choice(888)->backendName, std::string("simulated"));
    }

    // A backend added to the list is tried in its turn and reported by its own name; the port
    // layer knows nothing of it.
    void aListedBackendIsChosenInItsTurn_data()
    {
        QTest::addColumn<int>("ppdevOpenErrno");
        QTest::addColumn<unsigned long>("ppdevFailRequest");
        QTest::addColumn<QString>("servedBy");
        QTest::addColumn<bool>("recordingAsked");
        QTest::addColumn<QString>("status");
        // The kernel lists the port in every row, so ENOENT here means that the ppdev driver is
        // missing. That lets the search go on, unlike a port that is held or forbidden: those end
        // it, because another way in would get round the other program or the permission.
        QTest::newRow("no ppdev device: the next backend serves")
            << ENOENT << 0ul << "recording" << true << "Port 0x378: recording port";
        QTest::newRow("ppdev serves: the next is not asked")
            << 0 << 0ul << "ppdev" << false << "Port 0x378: ppdev /dev-fake/parport0";
        QTest::newRow("ppdev finds the port held: nobody else may take it")
            << 0 << (unsigned long)PPCLAIM << "simulated" << false << "busy";
        QTest::newRow("ppdev finds a port it may not open: nobody else may take it")
            << EACCES << 0ul << "simulated" << false << "lp group";
    }
    void aListedBackendIsChosenInItsTurn()
    {
        QFETCH(int, ppdevOpenErrno);
        QFETCH(unsigned long, ppdevFailRequest);
        QFETCH(QString, servedBy);
        QFETCH(bool, recordingAsked);
        QFETCH(QString, status);
        fakePpdev().openErrno = ppdevOpenErrno;
        fakePpdev().failRequest = ppdevFailRequest;
        // This takes effect only in the row that names a request to fail; in the others it is set
        // but no request reports it.
        fakePpdev().failErrno = ENXIO;
        RecordingPorts recording;
        FakeKernelPorts proc({"parport0=888\t1912"});
        TestPorts ports(ppdevThenRecording(recording, proc.root()));
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        const PortChoice *choice = ports.access.choice(888);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->factoryId), servedBy);
        QCOMPARE(choice->real(), servedBy != "simulated");
        const QString line = QString::fromStdString(portStatusLine(*choice));
        QVERIFY2(line.startsWith(status) || line.contains(status), qPrintable(line));
        // Whether the second backend was asked at all is checked apart from who serves, since
        // asking may already touch hardware. In the two refused rows it must not have been probed
        // even though the simulated port ends up serving.
        QCOMPARE(!recording.probed.empty(), recordingAsked);
        QCOMPARE(recording.log.size(), servedBy == "recording" ? size_t(37) : size_t(0)); // 35 writes, 2 marks
        QCOMPARE(fakePpdev().written.size(), servedBy == "ppdev" ? size_t(35) : size_t(0));
        QCOMPARE(rec.writes.size(), size_t(35)); // the taps see the writes whoever serves them
    }

    // A backend picked for one address serves it even where the automatic order would take
    // another; back to automatic, the order decides again.
    void aSelectedBackendServesItsAddress()
    {
        RecordingPorts recording;
        TestPorts ports(ppdevThenRecording(recording));
        PortAccess &access = ports.access;
        // The braces leave the device empty: the backend is picked by its id and no particular
        // device is named.
        access.select(888, {"recording", {}});
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(access.choice(888)->factoryId, std::string("recording"));
        QCOMPARE(recording.log.size(), size_t(37));
        QVERIFY(fakePpdev().written.empty());
        busState().PortAddress = 632; // the other address stays automatic
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(access.choice(632)->factoryId, std::string("ppdev"));

        // An empty selection means automatic. The choice is made again at once, as the next line
        // sees ppdev without any write in between.
        access.select(888, {});
        QCOMPARE(access.choice(888)->factoryId, std::string("ppdev"));
        access.select(888, {SimulatedPort::Id, {}});
        QCOMPARE(access.choice(888)->factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(access.choice(888)->failure, PortFailure::None); // chosen, not failed
        // An unknown id ends at the simulated port with the id in the reason. It does not slip
        // back to the automatic order, where ppdev would have served the address against the
        // user's choice.
        access.select(888, {"no-such-backend", {}});
        QCOMPARE(access.choice(888)->factoryId, std::string(SimulatedPort::Id));
        QVERIFY(access.choice(888)->reason.find("no-such-backend") != std::string::npos);
    }

    // Each SPI frame and each I2C transaction is one burst; the writes inside are those the taps
    // see, unchanged.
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
        // A global I2C write is a separate transaction per chip and has no mark around the whole:
        // 3 × 85 writes come as three bursts. A global SPI write is one frame and so one burst.
        QTest::newRow("i2c global 3: three bursts") << false << 3 << 1 << true << 85;
        // No writes also means no marks, so the expected log is empty and the 85 in this row is
        // not used for anything.
        QTest::newRow("i2c driver 17: nothing") << false << 16 << 17 << false << 85;
    }
    void burstMarksAroundEveryTransaction()
    {
        QFETCH(bool, spi);
        QFETCH(int, count);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, perBurst);
        BusState &b = busState();
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        std::vector<uint8_t> simulated;
        {
            // This reference run uses the simulated port that init() installed. The block ends
            // before the TestPorts below is made, so this recorder is gone by the time the second
            // run starts.
            PortRecorder before; // the same write on the simulated port
            WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
            simulated = before.values();
        }
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        // The list holds its factories in unique_ptrs and cannot be copied, so it is moved in and
        // is empty afterwards. The test keeps its hold on the backend through the recording
        // object.
        TestPorts ports(std::move(list));
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        // Two separate claims: the taps see the same values whichever backend serves, and the
        // backend sees those values with marks in the right places. A fault in the marks alone
        // would show only in the second.
        QCOMPARE(rec.values(), simulated);
        QCOMPARE(recording.log, inBursts(simulated, size_t(perBurst)));
    }

    // The font upload marks one burst around its 121 register writes; the marks of the register
    // writes inside it reach no backend.
    void fontUploadIsOneBurst_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::newRow("spi") << true;
        QTest::newRow("i2c") << false;
    }
    void fontUploadIsOneBurst()
    {
        QFETCH(bool, spi);
        busState().SpiSelected = spi;
        busState().SpiDriverCount = busState().I2cDriverCount = 2;
        std::string fonts(840, '0');
        // Setting every third bit gives a varied pattern, 100100…, so that writes out of order are
        // more likely to change the recorded values than with an even font of all zeros or ones.
        for (size_t i = 0; i < fonts.size(); i += 3)
            fonts[i] = '1';
        std::vector<uint8_t> simulated;
        {
            PortRecorder before;
            UploadFonts("00000101", fonts, 1, true);
            simulated = before.values();
        }
        // With two chips a register write takes 67 port writes on SPI and 2 × 85 = 170 on I2C, so
        // the upload is 8107 or 20570 writes. This also makes sure the list is not empty before
        // its size is used as the burst length below.
        QCOMPARE(simulated.size(), size_t(121 * (spi ? 67 : 170)));
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        TestPorts ports(std::move(list));
        PortRecorder rec;
        UploadFonts("00000101", fonts, 1, true);
        QCOMPARE(rec.values(), simulated);
        // Passing the whole length as the burst size expects a single B at the front and a single
        // E at the end. On I2C this differs from an ordinary global write, where each transaction
        // has its own pair.
        QCOMPARE(recording.log, inBursts(simulated, simulated.size()));
    }

    // Marks nest: only the outermost pair reaches the backend, and an end without a begin is ignored.
    void nestedMarksReachTheBackendOnce()
    {
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        TestPorts ports(std::move(list));
        PortAccess &access = ports.access;
        // A stray end must leave the nesting count at zero. If it went below, the begin on the
        // next line would merely bring it back to zero and the outer burst would lose its mark.
        access.endBurst(888);
        access.beginBurst(888);
        access.writeData(888, 2);
        access.beginBurst(888);
        access.writeData(888, 0);
        // This closes the inner pair only, so the value 1 written next still belongs to the burst.
        // The E comes with the second end, and the last 2 stands outside.
        access.endBurst(888);
        access.writeData(888, 1);
        access.endBurst(888);
        access.writeData(888, 2);
        QCOMPARE(recording.log, (std::vector<int>{B, 2, 0, 1, E, 2}));
    }

    // The program's list: ppdev first, direct I/O where ppdev finds nothing, both chosen
    // automatically; the USB adapters and GPIO lines only at the user's choice. Making the list touches no
    // hardware.
    void theProgramsBackendList()
    {
        const PortBackendFactories list = standardPortBackends();
        QStringList ids, automatic;
        for (const auto &factory : list) {
            ids << QString::fromStdString(factory->id());
            QVERIFY(!factory->name().empty());
            // Factories that do not serve automatically are still in the list, so that a user can
            // pick them; the flag is what keeps the automatic search from taking them.
            if (factory->servesAutomatically())
                automatic << QString::fromStdString(factory->id());
        }
        QCOMPARE(ids, (QStringList{"ppdev", "direct-io", QString::fromStdString(UsbBitBangFactory::Id),
                                   QString::fromStdString(GpioLinesFactory::Id)}));
        QCOMPARE(automatic, (QStringList{"ppdev", "direct-io"}));
#if defined(__x86_64__) || defined(__i386__)
        // Index 1 is direct-io, which holds because the order of the ids was compared above and a
        // mismatch would have ended the test there. The check is limited to x86, where port I/O
        // instructions exist.
        QCOMPARE(list[1]->candidates().size(), size_t(2)); // the two legacy addresses, unprobed
#endif
    }

    // The ppdev devices a chooser would offer: every port the kernel lists, with its address, and
    // every device node; a picked one serves the address it is picked for.
    void ppdevCandidatesAndAPickedDevice()
    {
        QTemporaryDir dev;
        // The four nodes cover the cases: parport0 is also listed by the kernel, parport2 is a
        // node alone, and parportx and lp0 must be left out because they are not "parport"
        // followed by a number.
        for (const char *node : {"parport0", "parport2", "parportx", "lp0"}) {
            QFile f(dev.path() + "/" + node);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakeKernelPorts proc({"parport0=888\t1912", "parport1=632\t-1"});
        TestPorts ports(fakePpdevBackends(proc.root(), dev.path().toStdString()));
        QStringList got;
        for (const PortCandidate &c : ports.access.factories().front()->candidates()) {
            QCOMPARE(c.id, c.label);
            QVERIFY(!c.needsExplicitChoice);
            // The temporary directory has a different name in each run, so it is cut out of the
            // label before the texts are compared.
            got << QString::fromStdString(c.label).remove(dev.path()) + " " + QString::fromStdString(c.detail);
        }
        // parport0 is known from both sources and appears once. parport1 is offered from the
        // kernel's list although it has no node, and parport2 is offered without an address
        // because the kernel gives none.
        QCOMPARE(got, (QStringList{"/parport0 parallel port at 0x378", "/parport1 parallel port at 0x278",
                                   "/parport2 parallel port device"}));

        const PortSelection picked{"ppdev", dev.path().toStdString() + "/parport2"};
        // Selecting opens the device at once, so the checks below need no write. The picked device
        // serves 888 although the kernel maps that address to parport0.
        ports.access.select(888, picked);
        QCOMPARE(ports.access.selection(888), picked);
        QCOMPARE(QString::fromStdString(fakePpdev().openedPath), dev.path() + "/parport2");
        QCOMPARE(QString::fromStdString(ports.access.choice(888)->backendName), "ppdev " + dev.path() + "/parport2");
        QCOMPARE(ports.access.choice(888)->attempts, 1); // a new selection is a first try
    }

    // A refused port is tried again on request and told again while it still fails; once served
    // it is not tried again, and the status line says how each try went.
    void retryAfterRefusals()
    {
        RecordingPorts recording;
        // Two refusals cover the first write and the first retry; the second retry is then served.
        // Together that makes the three probes counted below.
        recording.refusalsLeft = 2;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        TestPorts ports(std::move(list));
        PortAccess &access = ports.access;
        int told = 0;
        access.addFailureListener([&](const PortChoice &) { ++told; });
        // An address that has not been used has no failure to repair. The call must return false
        // without probing, or a Try again would open ports nobody has asked for.
        QVERIFY(!access.retryIfFailed(888)); // never used: nothing to try
        QVERIFY(recording.probed.empty());

        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(told, 1);
        const std::string busy = "recording port: busy — close the other program. Writes to 0x378 now go to the "
                                 "simulated port.";
        QCOMPARE(portStatusLine(*access.choice(888)), "Port 0x378: simulated — " + busy);
        // The result says that a try was made, not that it succeeded: this one is refused again
        // and still returns true. Success shows in the choice and its status line.
        QVERIFY(access.retryIfFailed(888));
        QCOMPARE(told, 2);
        QCOMPARE(portStatusLine(*access.choice(888)), "Port 0x378: simulated — tried again, still failing: " + busy);
        QVERIFY(access.retryIfFailed(888));
        QCOMPARE(portStatusLine(*access.choice(888)),
                 std::string("Port 0x378: tried again, now served by recording port."));
        // The port is now served, so nothing is tried and the probe count stays at three. Trying
        // again would close and reopen a working port.
        QVERIFY(!access.retryIfFailed(888));
        QCOMPARE(recording.probed.size(), size_t(3));
        QCOMPARE(told, 2);
        WriteDriverRegister("00100000", "01010011", 1, false);
        // 37 is one register write of 35 values with its two marks. The write made while the port
        // was refused went to the simulated port and is not sent again later.
        QCOMPARE(recording.log.size(), size_t(37));
    }

    // Inside a burst the writes reach the taps in runs (the whole register write at once, a font
    // upload in runs of PortAccess::RunLength), so the board and the trace do their work per write in loops of
    // their own; outside a burst, or while a tap must see each write as it is made (a recording
    // timing each write), every write reaches every tap at once.
    void tapsSeeABurstInRuns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("eachWrite");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("writes");
        QTest::newRow("SPI, 16 chips") << "spi 16" << false << 1 << 515;
        QTest::newRow("I2C, 1 chip") << "i2c 1" << false << 1 << 85;
        // The number of runs is rounded up by adding RunLength - 1 before dividing, as the last
        // run may be partly filled. 62'315 is 121 register writes of 515 values.
        QTest::newRow("font upload, 16 chips")
            << "font 16" << false << int((62'315 + PortAccess::RunLength - 1) / PortAccess::RunLength) << 62'315;
        // The first tap does not ask for single writes but is expected to get 515 calls too: one
        // demanding tap switches the delivery for every tap on the port.
        QTest::newRow("SPI, 16 chips, a tap timing each write") << "spi 16" << true << 515 << 515;
        QTest::newRow("writes outside a burst") << "bare" << false << 3 << 3;
    }
    void tapsSeeABurstInRuns()
    {
        QFETCH(QString, command);
        QFETCH(bool, eachWrite);
        QFETCH(int, calls);
        QFETCH(int, writes);
        CountingTap runs, timing;
        // Only this tap is given the row's setting; the other keeps false. Both are then held to
        // the same number of calls, which shows that they are served alike.
        timing.eachWrite = eachWrite;
        currentPortAccess().addTap(&runs);
        currentPortAccess().addTap(&timing);
        PortRecorder rec;
        // These three writes use the low-level port function, which sets no burst marks, so each
        // reaches the taps in a call of its own. The commands in the other branch mark their own
        // bursts.
        if (command == "bare")
            for (uint8_t v : {2, 0, 2})
                DlPortWritePortUchar(Lpt1Address, v);
        else
            sendCommand(command);
        // The taps are local objects known to the port access by address. They are taken off
        // before the comparisons, because a failing QCOMPARE returns at once and would leave the
        // access pointing at objects that are gone.
        currentPortAccess().removeTap(&timing);
        currentPortAccess().removeTap(&runs);
        QCOMPARE(rec.values().size(), size_t(writes));
        for (const CountingTap *tap : {&runs, &timing}) {
            QCOMPARE(tap->writes, size_t(writes));
            QCOMPARE(tap->calls, calls);
        }
    }

    // Writes held in a burst reach the backend, in order, before the taps, and before anything
    // else reaches the port: a status read inside the burst comes after the writes made before it.
    void heldWritesKeepTheirOrder()
    {
        QStringList events;
        PortAccess access;
        // The backend is installed directly, without a factory or a search, and the port access
        // takes ownership of it. The test follows it through the shared event list.
        access.installBackend(Lpt1Address, std::make_unique<EventLog::Port>(events));
        EventLog::Tap tap(events);
        access.addTap(&tap);
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 1);
        access.writeData(Lpt1Address, 2);
        // The read forces out what is held: the backend has 1 and 2, then the tap gets them, and
        // only then is the status read. The burst stays open, so 3 is held until endBurst and then
        // goes out as "w3", "t3".
        access.readStatusWord(Lpt1Address);
        access.writeData(Lpt1Address, 3);
        access.endBurst(Lpt1Address);
        access.writeData(Lpt1Address, 4);
        QCOMPARE(events, (QStringList{"w1", "w2", "t1", "t2", "read", "w3", "t3", "w4", "t4"}));
        access.removeTap(&tap);
    }

    // A port lost in the middle of a burst (after its first write): the rest of the burst goes
    // to the simulated port, and the marks of the backend that took over pair up.
    void lostInsideABurst()
    {
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        TestPorts ports(std::move(list));
        PortAccess &access = ports.access;
        PortRecorder rec;
        access.beginBurst(888);
        // Set after beginBurst, so that the backend takes the begin mark and the first value and
        // is lost on the second. The value it failed to take must be passed on to the simulated
        // port and not dropped.
        recording.writesBeforeLoss = 1;
        access.writeData(888, 2);
        access.writeData(888, 0);
        access.writeData(888, 1);
        access.endBurst(888);
        // The log has no end mark: a lost backend is not called again, even to close its burst.
        // The taps still get all three values, as the next check shows.
        QCOMPARE(recording.log, (std::vector<int>{B, 2}));
        QCOMPARE(rec.values(), bits({2, 0, 1}));
        QCOMPARE(access.choice(888)->failure, PortFailure::Lost);
        // A negative count turns the injected loss off, so that the retry finds a backend that
        // stays.
        recording.writesBeforeLoss = -1;
        QVERIFY(access.retryIfFailed(888));
        access.beginBurst(888);
        access.writeData(888, 2);
        access.endBurst(888);
        // The new burst has a full pair although the first B was left open. The nesting count
        // belongs to the address and was brought back to zero by endBurst while the simulated port
        // was serving.
        QCOMPARE(recording.log, (std::vector<int>{B, 2, B, 2, E}));
    }

    // --- the USB bit-bang adapter

    // Each register write reaches the adapter as one USB write holding exactly the bytes the
    // parallel port receives; a burst longer than the held bytes goes out in order, in pieces.
    void usbWriteIsOneTransferOfTheParallelPortBytes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("transfers");
        QTest::newRow("spi 1 chip") << "spi 1" << 1;
        QTest::newRow("spi 16 chips") << "spi 16" << 1;
        QTest::newRow("i2c 1 chip") << "i2c 1" << 1;
        // Each chip's transaction is a burst of its own and so one transfer of 85 bytes, 16 in
        // all, while the 16-chip SPI frame is a single transfer of 515.
        QTest::newRow("i2c global, 16 chips: one write per transaction") << "i2c 16" << 16;
        // Rounded up, as the last piece is seldom full. With the 4096 bytes named in the row,
        // 62315 bytes are 15 full pieces and one of 875, so 16 transfers.
        QTest::newRow("font upload, 16 chips: one burst in 4096-byte pieces")
            << "font 16" << (121 * 515 + UsbBitBangBackend::BurstCapacity - 1) / UsbBitBangBackend::BurstCapacity;
    }
    void usbWriteIsOneTransferOfTheParallelPortBytes()
    {
        QFETCH(QString, command);
        QFETCH(int, transfers);
        {
            // The same command runs first over the fake parallel port to get the reference bytes.
            // The block closes this port access before the USB one is made, and the fake keeps
            // what was written.
            FakeKernelPorts proc({"parport0=888\t1912"});
            TestPorts parallel(fakePpdevBackends(proc.root(), "/dev-fake"));
            sendCommand(command);
        }
        const std::vector<uint8_t> parallelBytes = fakePpdev().written;
        QVERIFY(!parallelBytes.empty());

        FakeUsbDevices usb(oneAdapter);
        TestPorts ports(fakeUsbBackends(usb.root()));
        // The adapter has to be selected by hand before the command is sent; an automatic choice
        // would pass it by and the bytes would go to the simulated port.
        ports.access.select(888, theAdapter);
        PortRecorder rec;
        sendCommand(command);
        QCOMPARE(QString::fromStdString(ports.access.choice(888)->backendName), QString("USB FT232H FT1ABC"));
        QCOMPARE(int(fakeUsb().transfers.size()), transfers);
        std::vector<uint8_t> sent;
        for (const std::vector<uint8_t> &t : fakeUsb().transfers) {
            QVERIFY(int(t.size()) <= UsbBitBangBackend::BurstCapacity);
            // The pieces are joined in the order they were sent, so the comparison below catches
            // lost, doubled or swapped bytes wherever the transfers were cut.
            sent.insert(sent.end(), t.begin(), t.end());
        }
        QCOMPARE(sent, parallelBytes);
        QCOMPARE(rec.values(), parallelBytes); // the taps (virtual board, trace) see every write
        // 0x1F makes pins 0 to 4 outputs, the five lines the bus code drives. Pin 6 has to stay an
        // input, since BLINK is read there.
        QCOMPARE(fakeUsb().outputs, uint8_t(0x1F));
    }

    // BLINK is the input pin 6; a read never overtakes the writes held for the adapter.
    void usbBlinkReadsTheInputPin_data()
    {
        QTest::addColumn<int>("inputPins");
        QTest::addColumn<int>("status");
        QTest::newRow("high") << 0x40 << 0x40;
        QTest::newRow("low") << 0x00 << 0x00;
        // 0xA0 sets pins 7 and 5 but not 6. The whole low byte is compared with 0, so the other
        // pins must not show up in the status word at all.
        QTest::newRow("other inputs ignored") << 0xA0 << 0x00;
    }
    void usbBlinkReadsTheInputPin()
    {
        QFETCH(int, inputPins);
        QFETCH(int, status);
        FakeUsbDevices usb(oneAdapter);
        TestPorts ports(fakeUsbBackends(usb.root()));
        ports.access.select(888, theAdapter);
        fakeUsb().inputPins = uint8_t(inputPins);
        QCOMPARE(DlPortReadPortUshort(889) & 0xFF, status);
        ports.access.beginBurst(888);
        ports.access.writeData(888, 2);
        ports.access.writeData(888, 0);
        QVERIFY(fakeUsb().transfers.empty()); // held until the burst ends …
        QCOMPARE(DlPortReadPortUshort(889) & 0xFF, status);
        QCOMPARE(fakeUsb().transfers, (std::vector<std::vector<uint8_t>>{{2, 0}})); // … or a read comes
        // One pin read for each of the two status reads; sending the held bytes does not cost a
        // further one.
        QCOMPARE(fakeUsb().pinReads, 2);
        ports.access.endBurst(888);
        ports.access.writeData(888, 1); // outside a burst: on its own
        // The read already sent {2, 0}, so endBurst had nothing left and must not send an empty
        // transfer. The single write after it is the second transfer.
        QCOMPARE(fakeUsb().transfers.size(), size_t(2));
    }

    // Every family gets its pace and the channel chosen; the chip set up as pins 0–4 out.
    void usbFamiliesAndChannels_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("baudSetting");
        QTest::addColumn<QString>("name");
        // A device text holds product id, release number, serial number, product name and the
        // driver of each channel, separated by commas. A single comma therefore stands for two
        // channels without a driver and three commas for four.
        QTest::newRow("FT232R") << "6001:0600:A5XK:FT232R USB UART:"
                                << "A5XK/A" << 0 << 15625 << "FT232R/FT245R A5XK";
        QTest::newRow("FT2232D channel B") << "6010:0500:D1:Dual RS232:,"
                                           << "D1/B" << 1 << 15625 << "FT2232D D1 channel B";
        QTest::newRow("FT232H") << "6014:0900:H1:Single RS232-HS:"
                                << "H1/A" << 0 << 50000 << "FT232H H1";
        // The FT2232H shares product id 6010 with the FT2232D above; just the release number, 0700
        // against 0500, tells them apart. A wrong match would show in the name and in the baud
        // setting.
        QTest::newRow("FT2232H channel B") << "6010:0700:H2:Dual RS232-HS:,"
                                           << "H2/B" << 1 << 50000 << "FT2232H H2 channel B";
        QTest::newRow("FT4232H channel D") << "6011:0800:Q4:Quad RS232-HS:,,,"
                                           << "Q4/D" << 3 << 50000 << "FT4232H Q4 channel D";
        // An empty serial number cannot identify the adapter, so its place on the bus with an @ in
        // front takes over, both in the candidate id and in the name shown.
        QTest::newRow("no serial: the bus place names it") << "6014:0900::Single RS232-HS:"
                                                           << "@1-2/A" << 0 << 50000 << "FT232H @1-2";
    }
    void usbFamiliesAndChannels()
    {
        QFETCH(QString, device);
        QFETCH(QString, candidate);
        QFETCH(int, channel);
        QFETCH(int, baudSetting);
        QFETCH(QString, name);
        FakeUsbDevices usb({"1-2=" + device});
        TestPorts ports(fakeUsbBackends(usb.root()));
        ports.access.select(888, {UsbBitBangFactory::Id, candidate.toStdString()});
        const PortChoice *choice = ports.access.choice(888);
        QCOMPARE(choice->failure, PortFailure::None);
        QCOMPARE(QString::fromStdString(choice->backendName), "USB " + name);
        // The channel letter is turned into a number counted from zero, A being 0 and D being 3.
        // The name mentions the channel just for chips that have more than one.
        QCOMPARE(fakeUsb().lastAddress.channel, channel);
        QCOMPARE(fakeUsb().lastAddress.device, 2);
        QCOMPARE(fakeUsb().outputs, uint8_t(0x1F));
        QCOMPARE(fakeUsb().baudSetting, baudSetting);
    }

    // The chooser's list: every channel of every adapter, marked as needing the user's choice,
    // and saying when a serial-port driver holds it; nothing is opened to list them.
    void usbCandidatesListEveryChannel()
    {
        // The driver list "ftdi_sio," means that channel A is held and channel B is free, so the
        // note about detaching must be on the first candidate and not on the second. B1 cannot do
        // synchronous bit-bang but is still listed, with that as its detail.
        FakeUsbDevices usb({"1-2=6010:0700:H2:Dual RS232-HS:ftdi_sio,", "1-3=6001:0400:B1:Old UART:ftdi_sio",
                            "1-4=6015:1000:X1:FT-X:"}); // the last: a product id not looked for
        UsbBitBangFactory factory({usb.root(), &fakeUsbDriver()});
        const std::vector<PortCandidate> list = factory.candidates();
        QStringList ids;
        for (const PortCandidate &c : list) {
            ids << QString::fromStdString(c.id);
            QVERIFY(c.needsExplicitChoice);
        }
        QCOMPARE(ids, (QStringList{"H2/A", "H2/B", "B1/A"}));
        QVERIFY(QString::fromStdString(list[0].detail).contains("ftdi_sio driver — choosing it detaches that driver"));
        QVERIFY(!QString::fromStdString(list[1].detail).contains("ftdi_sio"));
        QVERIFY(QString::fromStdString(list[2].detail).contains("no synchronous bit-bang mode"));
        QCOMPARE(factory.familyOf("H2/B"), UsbChipFamily::Ft2232H);
        // Listing has to work from the device descriptions alone. Opening an adapter to look at it
        // could take it away from the serial-port driver that is using it.
        QCOMPARE(fakeUsb().opened, 0);
    }

    // Opening faults, in plain words with the remedy; the address goes on with the simulated port.
    void usbOpenFaults_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("openError");
        QTest::addColumn<bool>("refuseBitBang");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("words");
        const QString h = "6014:0900:FT1ABC:Single RS232-HS:";
        // The adapter that is plugged in is not the one selected. The choice must report the
        // missing one and must not take another adapter in its place.
        QTest::newRow("not plugged in") << h << "OTHER/A" << 0 << false << int(PortFailure::NoPort)
                                        << QStringList{"OTHER: not found", "plug it in", "Try again"};
        QTest::newRow("gone before opening") << h << "FT1ABC/A" << int(UsbOpenError::Gone) << false
                                             << int(PortFailure::NoPort) << QStringList{"not found", "Try again"};
        QTest::newRow("no permission") << h << "FT1ABC/A" << int(UsbOpenError::PermissionDenied) << false
                                       << int(PortFailure::PermissionDenied)
                                       << QStringList{"permission denied", "udev rule", "70-kld-testbench-ftdi.rules",
                                                      "plug it in again"};
        QTest::newRow("in use by another program")
            << h << "FT1ABC/A" << int(UsbOpenError::Busy) << false << int(PortFailure::Busy)
            << QStringList{"in use by another program"};
        QTest::newRow("chip without synchronous bit-bang") << "6001:0400:B1:Old UART:"
                                                           << "B1/A" << 0 << false << int(PortFailure::NotAPort)
                                                           << QStringList{"does not support synchronous bit-bang mode"};
        // Here opening succeeds, as openError is 0, and the fault comes a step later when the mode
        // is set. It ends as the same failure as a chip without the mode but with different words.
        QTest::newRow("mode refused") << h << "FT1ABC/A" << 0 << true << int(PortFailure::NotAPort)
                                      << QStringList{"refused synchronous bit-bang mode"};
        QTest::newRow("other") << h << "FT1ABC/A" << int(UsbOpenError::Other) << false << int(PortFailure::Other)
                               << QStringList{"could not be opened (fake refusal)"};
    }
    void usbOpenFaults()
    {
        QFETCH(QString, device);
        QFETCH(QString, candidate);
        QFETCH(int, openError);
        QFETCH(bool, refuseBitBang);
        QFETCH(int, failure);
        QFETCH(QStringList, words);
        // Both fakes' settings have to be in place before select(), which opens the adapter at
        // once. The same goes for the failure listener below.
        fakeUsb().openError = UsbOpenError(openError);
        fakeUsb().refuseBitBang = refuseBitBang;
        FakeUsbDevices usb({"1-2=" + device});
        TestPorts ports(fakeUsbBackends(usb.root()));
        std::vector<PortChoice> told;
        ports.access.addFailureListener([&](const PortChoice &c) { told.push_back(c); });
        ports.access.select(888, {UsbBitBangFactory::Id, candidate.toStdString()});
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        // The second write shows that a failed adapter is neither reported nor opened again for
        // each write: the listener is still at one call and all 70 writes are recorded.
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rec.writes.size(), size_t(70)); // the writes go on, to the simulated port
        QVERIFY(fakeUsb().transfers.empty());
        QCOMPARE(told.size(), size_t(1));
        QCOMPARE(int(told[0].failure), failure);
        QCOMPARE(told[0].factoryId, std::string(SimulatedPort::Id));
        const QString line = QString::fromStdString(portStatusLine(*ports.access.choice(888)));
        QVERIFY2(line.startsWith("Port 0x378: simulated — USB adapter "), qPrintable(line));
        for (const QString &w : words)
            QVERIFY2(line.contains(w), qPrintable(line));
    }

    // Unplugged mid-run: told once, one failed USB write and no more, the simulated port takes the
    // writes; plugged in again, Try again brings the adapter back.
    void usbUnpluggedMidStream()
    {
        FakeUsbDevices usb(oneAdapter);
        TestPorts ports(fakeUsbBackends(usb.root()));
        std::vector<PortChoice> told;
        ports.access.addFailureListener([&](const PortChoice &c) { told.push_back(c); });
        ports.access.select(888, theAdapter);
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(fakeUsb().transfers.size(), size_t(1));

        // From here the adapter fails, but nothing notices until the next register write. Its
        // bytes are held for one transfer, so the failure comes when that transfer is sent, and
        // the frame must still reach the taps whole.
        fakeUsb().unplugged = true;
        PortRecorder rec;
        for (int i = 0; i < 3; ++i)
            WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(DlPortReadPortUshort(889) & 0x40, 0x40); // the simulated port's BLINK
        // Three register writes of 35 values each, none of them missing or recorded twice,
        // although the first was under way when the adapter was lost.
        QCOMPARE(rec.writes.size(), size_t(105));
        // The status read above came after the loss, so it was answered by the simulated port and
        // did not reach the adapter.
        QCOMPARE(fakeUsb().pinReads, 0);
        QCOMPARE(told.size(), size_t(1));
        QCOMPARE(told[0].failure, PortFailure::Lost);
        const QString message = QString::fromStdString(portFailureMessage(told[0]));
        QVERIFY2(message.contains("USB adapter FT232H FT1ABC: unplugged — plug it in again")
                     && message.contains("unplugged") && message.contains("Try again")
                     && message.contains("simulated port"),
                 qPrintable(message));
        QCOMPARE(ports.access.choice(888)->backendName, std::string("simulated"));

        fakeUsb().unplugged = false;
        QVERIFY(ports.access.retryIfFailed(888));
        QCOMPARE(ports.access.choice(888)->backendName, std::string("USB FT232H FT1ABC"));
        WriteDriverRegister("00100000", "01010011", 1, false);
        // One transfer from before the loss and one from after the retry. The three frames written
        // in between are not sent later to the adapter.
        QCOMPARE(fakeUsb().transfers.size(), size_t(2));
        QCOMPARE(fakeUsb().opened, 2);
    }

    // The automatic choice passes USB adapters by, even when nothing else serves the address.
    void automaticNeverOpensAnAdapter()
    {
        FakeUsbDevices usb(oneAdapter);
        PortBackendFactories list = fakePpdevBackends("/nonexistent-proc", "/nonexistent-dev");
        // No device and no kernel entry means that ppdev finds no port, which is the case where
        // the search goes on to the next backend. With a busy port it would stop at ppdev and the
        // test would prove nothing about USB.
        fakePpdev().openErrno = ENOENT;
        list.push_back(std::make_unique<UsbBitBangFactory>(UsbBitBangSettings{usb.root(), &fakeUsbDriver()}));
        TestPorts ports(std::move(list));
        WriteDriverRegister("00100000", "01010011", 1, false);
        ports.access.select(888, {});
        // Unlike retryIfFailed, this makes a choice even for an address that has not been used
        // yet, so choice(632) can be followed below.
        ports.access.retry(632);
        QCOMPARE(ports.access.choice(888)->factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(ports.access.choice(632)->factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(fakeUsb().opened, 0);
        QVERIFY(fakeUsb().transfers.empty());
        // Named without a device, the factory opens nothing either: only a chosen adapter is taken.
        ports.access.select(888, {UsbBitBangFactory::Id, {}});
        QCOMPARE(fakeUsb().opened, 0);
        // The reason has to point to the chooser, because a backend named without a device leaves
        // the user with that step still to do.
        QVERIFY(ports.access.choice(888)->reason.find("Hardware…") != std::string::npos);
    }

    void realPortWhenNamed()
    {
        // The device comes from the environment, so a normal run skips this test. It is the one
        // test here that opens a real device node, and the access is real hardware output.
        const QByteArray device = qgetenv("KLD_TEST_PARPORT");
        if (device.isEmpty())
            QSKIP("set KLD_TEST_PARPORT=/dev/parportN to test a real port");
        PpdevBackend::OpenResult opened = PpdevBackend::open(device.toStdString());
        // The step that failed is the message, so a refused open tells where it stopped.
        QVERIFY2(opened.backend, opened.step);
        // 2 is chip select high with everything else low, the idle value that each frame ends on.
        // It clocks nothing into a chip that may be connected.
        opened.backend->writeData(2);
        // Writing and reading return no error, so the health flag is asked after each of them to
        // tell which one failed.
        QVERIFY(opened.backend->healthy());
        opened.backend->readStatusWord();
        QVERIFY(opened.backend->healthy());
    }
};

// The guiless main makes a QCoreApplication, so these tests run without a display or a platform
// plugin.
QTEST_GUILESS_MAIN(TestBus)
#include "test_bus.moc"
