// The Linux buses over fake spidev and i2c-dev devices: frame for frame what the pins describe, the acknowledge told once per address, bound addresses left alone, a lost bus, every refusal, BLINK, the choice as text and the listing.
#include "core/choices/saved_choices.h"
#include "core/ports/linux_buses/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>

namespace
{

constexpr const char *Spi = "/dev/spidev0.0";
constexpr const char *I2c = "/dev/i2c-1";
constexpr const char *Gpio = "/dev/gpiochip0";
// Choices as the saved settings hold them.
constexpr const char *SpiAndBlink = "spi=/dev/spidev0.0;i2c=none;blink=/dev/gpiochip0:25";
constexpr const char *I2cAndBlink = "spi=none;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25";
constexpr const char *Everything = "spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25";
// An adapter that offers SMBus byte, byte-data and word transfers but no plain I²C, as some USB bridges.
constexpr unsigned long SmbusOnly =
    I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;

LinuxBusSettings settingsFor(std::string spi, std::string i2c, bool blink = true)
{
    LinuxBusSettings s;
    s.spi = std::move(spi);
    s.i2c = std::move(i2c);
    if (blink) {
        s.blinkChip = Gpio;
        s.blinkLine = 25;
    }
    return s;
}

// The transactions of one I²C register write, each answered unless its address is in `absent`.
std::vector<FakeI2cTransaction> transactionsOf(int chips, int driver, bool global, uint8_t address, uint8_t data,
                                               const std::set<int> &absent = {})
{
    std::vector<FakeI2cTransaction> list;
    for (int i = global ? 1 : driver; i <= (global ? chips : driver); ++i)
        list.push_back({0x4F + i, {address, data}, !absent.count(0x4F + i)});
    return list;
}

// Settings naming a device no Linux bus is: another file, a path that climbs out of /dev, a device
// of another kind, numbers the kernel never gives, a blank, characters that only look like the
// right ones; and a BLINK line not in the GPIO lines' shape. None may be opened.
void addDevicesNoBusIs()
{
    QTest::addColumn<QString>("settings");
    const auto spi = [](const char *name, const QString &device) {
        QTest::newRow(name) << "spi=" + device + ";i2c=none;blink=none";
    };
    const auto i2c = [](const char *name, const QString &device) {
        QTest::newRow(name) << "spi=none;i2c=" + device + ";blink=none";
    };
    spi("SPI: /etc/passwd", "/etc/passwd");
    i2c("I²C: /etc/passwd", "/etc/passwd");
    spi("SPI: out of /dev and back", "/dev/../etc/passwd");
    i2c("I²C: out of /dev and back", "/dev/../dev/i2c-1");
    spi("SPI: /dev/null", "/dev/null");
    i2c("I²C: /dev/watchdog", "/dev/watchdog");
    spi("SPI: an I²C bus", "/dev/i2c-1");
    i2c("I²C: an SPI device", "/dev/spidev0.0");
    i2c("I²C: a serial port", "/dev/ttyS0");
    i2c("I²C: 20 digits", "/dev/i2c-12345678901234567890");
    spi("SPI: 20 digits", "/dev/spidev0.12345678901234567890");
    i2c("I²C: past the kernel's buses", "/dev/i2c-1048576");
    spi("SPI: past the kernel's buses", "/dev/spidev32768.0");
    spi("SPI: past the chip selects", "/dev/spidev0.256");
    i2c("I²C: a leading zero", "/dev/i2c-01");
    i2c("I²C: a sign", "/dev/i2c-+1");
    i2c("I²C: no number", "/dev/i2c-");
    spi("SPI: no chip select", "/dev/spidev0.");
    spi("SPI: two dots", "/dev/spidev0.0.0");
    spi("SPI: a trailing blank", "/dev/spidev0.0 ");
    i2c("I²C: a trailing blank", "/dev/i2c-1 ");
    i2c("I²C: a leading blank", " /dev/i2c-1");
    i2c("I²C: a trailing slash", "/dev/i2c-1/");
    i2c("I²C: a hyphen that only looks like one (U+2010)", "/dev/i2c\u20101");
    i2c("I²C: a full-width digit", "/dev/i2c-\uFF11");
    i2c("I²C: an Arabic-Indic digit", "/dev/i2c-\u0661");
    spi("SPI: a one-dot leader for the dot", "/dev/spidev0\u20240");
    spi("SPI: a Cyrillic e in the name", "/dev/spid\u0435v0.0");
    i2c("I²C: /dev doubled", "//dev/i2c-1");
    QTest::newRow("BLINK: /etc/passwd") << "spi=none;i2c=none;blink=/etc/passwd:0";
    QTest::newRow("BLINK: /dev/null") << "spi=none;i2c=none;blink=/dev/null:1";
    QTest::newRow("BLINK: a line of 20 digits") << "spi=none;i2c=none;blink=/dev/gpiochip0:12345678901234567890";
    QTest::newRow("BLINK: a line past the GPIO lines'") << "spi=none;i2c=none;blink=/dev/gpiochip0:65536";
    QTest::newRow("BLINK: a signed line") << "spi=none;i2c=none;blink=/dev/gpiochip0:+25";
    QTest::newRow("BLINK: a blank before the line") << "spi=none;i2c=none;blink=/dev/gpiochip0: 25";
    QTest::newRow("BLINK: out of /dev and back") << "spi=none;i2c=none;blink=/dev/../dev/gpiochip0:25";
}

QString text(const std::vector<PortFault> &notices)
{
    return QString::fromStdString(portNoticesText(notices, ActionWords::window()));
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(FakeBusTree &)>)
Q_DECLARE_METATYPE(std::function<void(bool)>)

class TestLinuxBuses : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBusTree> tree;

    // The bus over the Linux buses on the fakes, LPT1 chosen with `settings`; failures and notices
    // told are kept.
    struct Rig {
        Rig(const FakeBusTree &tree, const LinuxBusSettings &settings) : bus(fakeLinuxBusBackends(tree))
        {
            bus.chooser().addFailureListener([this](const PortChoice &c) { told.push_back(c); });
            bus.access().addNoticeListener([this](const PortChoice &) { ++noticesTold; });
            select(settings);
        }
        void select(const LinuxBusSettings &settings)
        {
            bus.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, settings.toString()});
        }
        const PortChoice &choice() { return *bus.chooser().choice(Lpt1Address); }
        std::vector<PortFault> notices() { return bus.chooser().notices(Lpt1Address); }
        QString status() { return QString::fromStdString(portStatusLine(choice(), ActionWords::window())); }

        TestBus bus;
        std::vector<PortChoice> told;
        int noticesTold = 0;
    };

    static FakeSpiDevice &spiDevice() { return fakeLinuxBuses().spi[Spi]; }
    static FakeI2cBus &i2cBus() { return fakeLinuxBuses().i2c[I2c]; }

private slots:
    void init()
    {
        fakeLinuxBuses() = {};
        fakeGpio() = {};
        addFakeGpioChip(0);
        tree = std::make_unique<FakeBusTree>();
        addCommonBuses(*tree);
    }
    void cleanup() { tree.reset(); }

    // SPI: the device set to mode 0, 8 bits a word and the chosen clock; every register write is
    // one SPI_IOC_MESSAGE of one transfer holding the chain frame the pins describe — one system
    // call — and the taps still see every port write.
    void spiFrameForFrame_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<int>("clockHz");
        QTest::newRow("1 chip") << 1 << 1 << false << 500'000;
        QTest::newRow("1 chip, global") << 1 << 1 << true << 500'000;
        QTest::newRow("2 chips, driver 2") << 2 << 2 << false << 500'000;
        QTest::newRow("2 chips, global") << 2 << 1 << true << 500'000;
        QTest::newRow("16 chips, driver 7") << 16 << 7 << false << 500'000;
        QTest::newRow("16 chips, global") << 16 << 1 << true << 500'000;
        QTest::newRow("slowest clock") << 2 << 1 << false << 10'000;
        QTest::newRow("fastest clock") << 2 << 1 << false << 10'000'000;
    }
    void spiFrameForFrame()
    {
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, clockHz);
        LinuxBusSettings settings = settingsFor(Spi, I2c);
        settings.clockHz = uint32_t(clockHz);
        Rig rig(*tree, settings);
        QVERIFY2(rig.choice().real(), qPrintable(rig.status()));
        QCOMPARE(spiDevice().mode, SPI_MODE_0);
        QCOMPARE(spiDevice().bitsPerWord, 8);
        QCOMPARE(spiDevice().maxSpeedHz, uint32_t(clockHz));

        setChips(rig.bus, true, chips);
        PortRecorder rec(rig.bus);
        fakeLinuxBuses().ioctls = 0;
        writeByteRegister(rig.bus, 0x20, 0x53, driver, global);
        writeByteRegister(rig.bus, 0x21, 0x07, driver, global);
        QCOMPARE(spiDevice().frames,
                 (std::vector<std::vector<uint8_t>>{chainFrame(chips, driver, global, 0x20, 0x53),
                                                    chainFrame(chips, driver, global, 0x21, 0x07)}));
        QCOMPARE(spiDevice().transfersPerMessage, (std::vector<int>{1, 1}));
        QCOMPARE(spiDevice().speeds, (std::vector<uint32_t>{uint32_t(clockHz), uint32_t(clockHz)}));
        QCOMPARE(fakeLinuxBuses().ioctls, 2);
        QCOMPARE(rec.values().size(), size_t(2 * (1 + 32 * chips + 2)));
        QVERIFY(i2cBus().transactions.empty());
        QVERIFY(rig.told.empty());
    }

    // I²C: one transaction per chip a register write addresses (a global write stays one per
    // chip), by I2C_RDWR where the adapter speaks plain I²C, else by SMBus "write byte data"; the
    // kernel asked for each transaction's address just before it (I2C_SLAVE, which refuses an
    // address a driver holds).
    void i2cFrameForFrame_data()
    {
        QTest::addColumn<bool>("smbus");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        for (const bool smbus : {false, true}) {
            const char *kind = smbus ? "SMBus only" : "plain I²C";
            QTest::addRow("%s, driver 3", kind) << smbus << 4 << 3 << false;
            QTest::addRow("%s, global, 2 chips", kind) << smbus << 2 << 1 << true;
            QTest::addRow("%s, global, 16 chips", kind) << smbus << 16 << 1 << true;
        }
    }
    void i2cFrameForFrame()
    {
        QFETCH(bool, smbus);
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, global);
        if (smbus)
            i2cBus().functions = SmbusOnly;
        Rig rig(*tree, settingsFor(Spi, I2c));
        QVERIFY2(rig.choice().real(), qPrintable(rig.status()));
        QCOMPARE(rig.choice().backendName.find("(SMBus)") != std::string::npos, smbus);

        setChips(rig.bus, false, chips);
        PortRecorder rec(rig.bus);
        fakeLinuxBuses().ioctls = 0;
        writeByteRegister(rig.bus, 0x0A, 0x0F, driver, global);
        writeByteRegister(rig.bus, 0x0B, 0x01, driver, global);
        std::vector<FakeI2cTransaction> expected = transactionsOf(chips, driver, global, 0x0A, 0x0F);
        const std::vector<FakeI2cTransaction> second = transactionsOf(chips, driver, global, 0x0B, 0x01);
        expected.insert(expected.end(), second.begin(), second.end());
        QCOMPARE(i2cBus().transactions, expected);
        const int transactions = int(expected.size());
        QCOMPARE(i2cBus().rdwrCalls, smbus ? 0 : transactions);
        QCOMPARE(i2cBus().smbusCalls, smbus ? transactions : 0);
        QCOMPARE(i2cBus().slaveCalls, transactions);
        QCOMPARE(i2cBus().unasked, 0);
        QCOMPARE(fakeLinuxBuses().ioctls, 2 * transactions);
        QCOMPARE(rec.values().size(), size_t(85 * transactions));
        QVERIFY(spiDevice().frames.empty());
        QVERIFY(rig.told.empty());
    }

    // A chip that does not acknowledge: the transaction went out, the bus stays in use, and the
    // user is told once for that address, with a count, in plain words — however the adapter
    // reports it, and whether it speaks plain I²C or SMBus.
    void oneAbsentChipIsToldOnce_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("smbus");
        QTest::newRow("ENXIO (address not acknowledged)") << ENXIO << false;
        QTest::newRow("EREMOTEIO (a byte not acknowledged)") << EREMOTEIO << false;
        QTest::newRow("EIO (the adapter does not say which)") << EIO << false;
        QTest::newRow("SMBus only, ENXIO") << ENXIO << true;
    }
    void oneAbsentChipIsToldOnce()
    {
        QFETCH(int, error);
        QFETCH(bool, smbus);
        if (smbus)
            i2cBus().functions = SmbusOnly;
        i2cBus().absent = {0x51};
        i2cBus().absentErrno = error;
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 4);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(i2cBus().transactions, transactionsOf(4, 1, true, 0x0A, 0x0F, {0x51}));
        QCOMPARE(rig.noticesTold, 1);
        writeByteRegister(rig.bus, 0x0B, 0x01, 1, true);
        writeByteRegister(rig.bus, 0x0C, 0x02, 2);
        QCOMPARE(i2cBus().transactions.size(), size_t(9)); // each went out; only 0x51 went unanswered
        QCOMPARE(rig.noticesTold, 1); // the same address again is counted, not told again
        QVERIFY(rig.told.empty());
        QVERIFY(rig.choice().real());

        const std::vector<PortFault> notices = rig.notices();
        QCOMPARE(notices.size(), size_t(1)); // SPI and BLINK are chosen: the chip is all there is to tell
        QCOMPARE(notices[0].problem, PortProblem::ChipNoAnswer);
        QCOMPARE(notices[0].chipAddress, 0x51);
        QCOMPARE(notices[0].count, 3);
        QCOMPARE(notices[0].error, error);
        QCOMPARE(text({notices[0]}), QString("/dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address "
                                             "pins, power and wiring (3 writes so far)."));
    }

    // A global write to 16 chips none of which answers: sixteen transactions, one telling (not
    // sixteen) with one line for the run of addresses; the bus stays chosen and the next write
    // goes out too.
    void allSixteenAbsentOnAGlobalWriteIsOneTelling()
    {
        for (int address = 0x50; address <= 0x5F; ++address)
            i2cBus().absent.insert(address);
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 16);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(i2cBus().transactions, transactionsOf(16, 1, true, 0x0A, 0x0F, i2cBus().absent));
        QCOMPARE(rig.noticesTold, 1);
        QVERIFY(rig.told.empty());
        const std::vector<PortFault> notices = rig.notices();
        QCOMPARE(
            std::count_if(notices.begin(), notices.end(),
                          [](const PortFault &n) { return n.problem == PortProblem::ChipNoAnswer && n.count == 1; }),
            16);
        QCOMPARE(text(notices),
                 QString("/dev/i2c-1: no chip answered at 0x50–0x5F (drivers 1–16) — check their address "
                         "pins, power and wiring (1 write to each so far)."));
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(i2cBus().transactions.size(), size_t(32));
        QCOMPARE(rig.noticesTold, 1);
        QVERIFY(rig.choice().real());
    }

    // Once per address per run: a Try again or a new choice makes a new backend, which does not
    // tell the same address again and goes on counting.
    void toldOncePerRunAcrossTryAgain()
    {
        i2cBus().absent = {0x50};
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 1);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
        QCOMPARE(rig.noticesTold, 1);
        rig.bus.chooser().retry(Lpt1Address);
        rig.select(settingsFor(Spi, I2c, false));
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
        QCOMPARE(rig.noticesTold, 1);
        QCOMPARE(rig.notices()[0].count, 2);
        i2cBus().absent = {0x50, 0x51};
        writeByteRegister(rig.bus, 0x0A, 0x0F, 2);
        QCOMPARE(rig.noticesTold, 2); // a new address is told
    }

    // An address a kernel driver has bound (an EEPROM driver at 0x50): never written, told once with
    // the driver's name and how to unbind it; the other chips are written as ever. With SMBus the
    // kernel refuses the address itself (EBUSY), and that is told the same way.
    void boundAddressIsToldNotForced_data()
    {
        QTest::addColumn<bool>("smbus");
        QTest::newRow("plain I²C: the driver found in sysfs") << false;
        QTest::newRow("SMBus: the kernel refuses the address") << true;
    }
    void boundAddressIsToldNotForced()
    {
        QFETCH(bool, smbus);
        if (smbus) {
            i2cBus().functions = SmbusOnly;
            i2cBus().driverHeld = {0x50};
        } else {
            tree->bind("1-0050", "at24");
        }
        tree->bind("2-0051", "at24"); // another bus: not this one's
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 2);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
        QCOMPARE(i2cBus().transactions, transactionsOf(2, 2, false, 0x0A, 0x0F));
        QCOMPARE(rig.noticesTold, 1);
        QVERIFY(rig.choice().real());
        const PortFault notice = rig.notices()[0];
        QCOMPARE(notice.problem, PortProblem::ChipAddressBound);
        QCOMPARE(notice.count, 2);
        const QString words = text({notice});
        if (smbus)
            QCOMPARE(words, QString("/dev/i2c-1: 0x50 (driver 1) belongs to a kernel driver, so the bench leaves "
                                    "it alone (2 writes held back) — unbind it (see "
                                    "/sys/bus/i2c/devices/1-0050/driver) or give the chip another address."));
        else
            QCOMPARE(words, QString("/dev/i2c-1: 0x50 (driver 1) belongs to the kernel's \"at24\" driver, so the "
                                    "bench leaves it alone (2 writes held back) — unbind it (echo 1-0050 | sudo tee "
                                    "/sys/bus/i2c/drivers/at24/unbind) or give the chip another address."));
    }

    // The one bus chosen goes in the middle of a font upload (a USB bridge unplugged: ENODEV): told
    // once as lost, the simulated port takes the rest of the upload (every write still reaches the
    // taps), and Try again brings the bus back.
    void busLostMidUploadThenTriedAgain_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<bool>("smbus");
        QTest::newRow("SPI") << true << false;
        QTest::newRow("I²C") << false << false;
        QTest::newRow("I²C, SMBus only") << false << true;
    }
    void busLostMidUploadThenTriedAgain()
    {
        QFETCH(bool, spi);
        QFETCH(bool, smbus);
        if (smbus)
            i2cBus().functions = SmbusOnly;
        Rig rig(*tree, spi ? settingsFor(Spi, "") : settingsFor("", I2c));
        setChips(rig.bus, spi, 2);
        PortRecorder rec(rig.bus);
        const auto sent = [&] { return spi ? spiDevice().frames.size() : i2cBus().transactions.size(); };
        {
            const PortBurst upload(rig.bus, Lpt1Address);
            writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
            QCOMPARE(sent(), size_t(1));
            spiDevice().messageErrno = ENODEV;
            i2cBus().transferErrno = ENODEV;
            writeByteRegister(rig.bus, 0x0B, 0x0F, 1);
            writeByteRegister(rig.bus, 0x0C, 0x0F, 1);
        }
        QCOMPARE(sent(), size_t(1));
        QCOMPARE(rec.values().size(), size_t(3 * (spi ? 67 : 85)));
        QCOMPARE(rig.told.size(), size_t(1));
        QCOMPARE(rig.told[0].failure(), PortFailure::Lost);
        QCOMPARE(rig.told[0].fault.remedy, PortRemedy::Reconnect);
        QCOMPARE(rig.choice().factoryId, std::string(SimulatedPort::Id));
        QVERIFY2(rig.status().contains(QString(spi ? Spi : I2c)
                                       + ": stopped answering (no such device) — was it "
                                         "unplugged? Plug it in and press Try again."),
                 qPrintable(rig.status()));
        QCOMPARE(rig.noticesTold, 0);

        spiDevice().messageErrno = 0;
        i2cBus().transferErrno = 0;
        QVERIFY(rig.bus.chooser().retryIfFailed(Lpt1Address));
        QVERIFY(rig.status().contains("tried again, now served by Linux buses"));
        writeByteRegister(rig.bus, 0x0D, 0x0F, 1);
        QCOMPARE(sent(), size_t(2));
        QCOMPARE(rig.told.size(), size_t(1));
    }

    // What stops the one bus chosen being opened (or the BLINK line beside it), told as facts the
    // words turn into what to do; the simulated port serves, and nothing is left open.
    void refusals_data()
    {
        QTest::addColumn<std::function<void(FakeBusTree &)>>("arrange");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("remedy");
        QTest::addColumn<QString>("words");
        const auto row = [](const char *name, std::function<void(FakeBusTree &)> arrange, QString settings,
                            PortFailure kind, PortProblem problem, PortRemedy remedy, QString words) {
            QTest::newRow(name) << arrange << settings << int(kind) << int(problem) << int(remedy) << words;
        };
        row(
            "SPI device missing", [](FakeBusTree &) { spiDevice().openErrno = ENOENT; }, SpiAndBlink,
            PortFailure::NoPort, PortProblem::NoSpiDevice, PortRemedy::SystemSetup,
            "/dev/spidev0.0: no such SPI device — enable the SPI interface (on a Raspberry Pi: dtparam=spi=on");
        row(
            "I²C bus missing", [](FakeBusTree &) { i2cBus().openErrno = ENOENT; }, I2cAndBlink, PortFailure::NoPort,
            PortProblem::NoI2cBus, PortRemedy::SystemSetup,
            "/dev/i2c-1: no such I²C bus — load the i2c-dev module (sudo modprobe i2c-dev");
        row(
            "SPI permission denied", [](FakeBusTree &) { spiDevice().openErrno = EACCES; }, SpiAndBlink,
            PortFailure::PermissionDenied, PortProblem::BusPermission, PortRemedy::SystemSetup,
            "/dev/spidev0.0: permission denied — install the bench's udev rule 70-kld-testbench-buses.rules");
        row(
            "I²C permission denied", [](FakeBusTree &) { i2cBus().openErrno = EACCES; }, I2cAndBlink,
            PortFailure::PermissionDenied, PortProblem::BusPermission, PortRemedy::SystemSetup,
            "/dev/i2c-1: permission denied");
        row(
            "mode 0 refused",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MODE;
                spiDevice().refuseErrno = EINVAL;
            },
            SpiAndBlink, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "/dev/spidev0.0 refused SPI mode 0 (invalid argument) — choose another device with the Hardware… "
            "button.");
        row(
            "clock refused",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MAX_SPEED_HZ;
                spiDevice().refuseErrno = EINVAL;
            },
            SpiAndBlink, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "/dev/spidev0.0 refused a clock of 500 kHz (invalid argument)");
        row(
            "not an SPI device",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MODE;
                spiDevice().refuseErrno = ENOTTY;
            },
            SpiAndBlink, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "(inappropriate ioctl for device)");
        row(
            "an adapter that cannot write", [](FakeBusTree &) { i2cBus().functions = I2C_FUNC_SMBUS_QUICK; },
            I2cAndBlink, PortFailure::NotAPort, PortProblem::NoI2cWrites, PortRemedy::ChooseOther,
            "/dev/i2c-1: this adapter sends neither plain I²C nor SMBus byte-data writes");
        row(
            "BLINK line in use",
            [](FakeBusTree &) {
                fakeGpio().chips[Gpio].lines[25] = {"GPIO25", true, "led0"};
            },
            Everything, PortFailure::Busy, PortProblem::LineInUse, PortRemedy::FreeDevice,
            "GPIO25 (line 25) of gpiochip0 (for BLINK) is in use by \"led0\"");
        row(
            "BLINK line beyond the chip", [](FakeBusTree &) {}, "spi=none;i2c=none;blink=/dev/gpiochip0:60",
            PortFailure::Other, PortProblem::NoSuchLine, PortRemedy::ChooseOther,
            "gpiochip0 has no line 60 (chosen for BLINK); its lines are 0 to 53.");
        row(
            "GPIO chip closed to this user", [](FakeBusTree &) { fakeGpio().chips[Gpio].openErrno = EACCES; },
            Everything, PortFailure::PermissionDenied, PortProblem::GpioPermission, PortRemedy::SystemSetup,
            "/dev/gpiochip0: permission denied");
    }
    void refusals()
    {
        QFETCH(std::function<void(FakeBusTree &)>, arrange);
        QFETCH(QString, settings);
        QFETCH(int, kind);
        QFETCH(int, problem);
        QFETCH(int, remedy);
        QFETCH(QString, words);
        arrange(*tree);
        TestBus bus(fakeLinuxBusBackends(*tree));
        std::vector<PortChoice> told;
        bus.chooser().addFailureListener([&](const PortChoice &c) { told.push_back(c); });
        bus.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, settings.toStdString()});
        writeByteRegister(bus, 0x0A, 0x0F, 1);
        QCOMPARE(told.size(), size_t(1));
        const PortFault &fault = told[0].fault;
        QCOMPARE(int(fault.kind), kind);
        QCOMPARE(int(fault.problem), problem);
        QCOMPARE(int(fault.remedy), remedy);
        QCOMPARE(bus.chooser().choice(Lpt1Address)->factoryId, std::string(SimulatedPort::Id));
        const QString status =
            QString::fromStdString(portStatusLine(*bus.chooser().choice(Lpt1Address), ActionWords::window()));
        QVERIFY2(status.contains(words) && status.contains("now go to the simulated port"), qPrintable(status));
        QVERIFY(!spiDevice().open && !i2cBus().open); // nothing left open
        QVERIFY(spiDevice().frames.empty() && i2cBus().transactions.empty());
    }

    // A choice out of the shape the factory writes (a saved one edited by hand, say) is never
    // opened: the automatic choice serves, and the status line says which value was wrong.
    void outOfShapeIsNeverOpened_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("value");
        QTest::newRow("another device") << "/dev/spidev0.0"
                                        << ""
                                        << "device";
        QTest::newRow("a clock not a number") << "buses"
                                              << "spi=/dev/spidev0.0;clock=fast;i2c=none;blink=none"
                                              << "settings";
        QTest::newRow("a key unknown") << "buses"
                                       << "spi=/dev/spidev0.0;i2c=none;blink=none;cs=high"
                                       << "settings";
    }
    void outOfShapeIsNeverOpened()
    {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        QFETCH(QString, value);
        TestBus bus(fakeLinuxBusBackends(*tree));
        bus.chooser().select(Lpt1Address, {LinuxBusFactory::Id, device.toStdString(), settings.toStdString()});
        writeByteRegister(bus, 0x0A, 0x0F, 1);
        const PortChoice &choice = *bus.chooser().choice(Lpt1Address);
        QCOMPARE(choice.notice.problem, PortProblem::ChoiceOutOfShape);
        QCOMPARE(QString::fromStdString(choice.notice.detail), value);
        QVERIFY(!choice.real());
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
        QVERIFY(!spiDevice().open && !i2cBus().open);
        QVERIFY(spiDevice().frames.empty());
    }

    // Only "none", /dev/spidevB.C, /dev/i2c-N and a BLINK line in the GPIO lines' own shape are a
    // choice: anything else is refused before anything is opened — named (--hardware), selected
    // (the chooser, a script) and saved (the window's choice, edited by hand): the saved one "could
    // not be read", and the automatic choice serves.
    void devicesNoBusIsAreNeverOpened_data() { addDevicesNoBusIs(); }
    void devicesNoBusIsAreNeverOpened()
    {
        QFETCH(QString, settings);
        const std::string text = settings.toStdString();
        QVERIFY(!LinuxBusSettings::fromString(text));
        TestBus bus(fakeLinuxBusBackends(*tree));
        const PortSelection choice{LinuxBusFactory::Id, LinuxBusFactory::Device, text};
        const PortFault refused = bus.chooser().refusal(Lpt1Address, choice);
        QCOMPARE(refused.problem, PortProblem::ChoiceOutOfShape);
        QCOMPARE(refused.detail, std::string("settings"));

        bus.chooser().select(Lpt1Address, choice);
        writeByteRegister(bus, 0x0A, 0x0F, 1);
        QCOMPARE(bus.chooser().choice(Lpt1Address)->notice.problem, PortProblem::ChoiceOutOfShape);
        QVERIFY(!bus.chooser().choice(Lpt1Address)->real());

        QTemporaryDir dir;
        SavedChoices store(dir.filePath("kld-testbench.conf").toStdString());
        QVERIFY(!store.save(Lpt2Address, choice).failed());
        restoreSavedChoices(bus.chooser(), store);
        writeByteRegister(bus, 0x0A, 0x0F, 1);
        const PortChoice &saved = *bus.chooser().choice(Lpt2Address);
        QCOMPARE(saved.notice.problem, PortProblem::SavedChoiceUnreadable);
        QVERIFY(!saved.real());
        const QString status = QString::fromStdString(portStatusLine(saved, ActionWords::window()));
        QVERIFY2(status.contains("The saved choice for LPT2 could not be read (its settings value is out of shape)"),
                 qPrintable(status));

        QCOMPARE(fakeLinuxBuses().opens, std::vector<std::string>{});
        QCOMPARE(fakeGpio().opened, std::vector<std::string>{});
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
    }

    // The bench's two port addresses never share a bus or a BLINK line: the second is refused
    // before anything is opened, naming the address that holds it, and served once the first lets
    // it go.
    void oneBusServesOnePort_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("words");
        QTest::newRow("the SPI device") << "spi=/dev/spidev0.0;i2c=none;blink=none"
                                        << "spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=none"
                                        << "/dev/spidev0.0: LPT1 uses it — choose other hardware for LPT2 with "
                                           "the Hardware… button.";
        QTest::newRow("the I²C bus") << "spi=none;i2c=/dev/i2c-1;blink=none"
                                     << "spi=none;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25"
                                     << "/dev/i2c-1: LPT1 uses it — choose other hardware for LPT2 with the "
                                        "Hardware… button.";
        QTest::newRow("the BLINK line") << "spi=/dev/spidev0.0;i2c=none;blink=/dev/gpiochip0:25"
                                        << "spi=none;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25"
                                        << "LPT1 uses line 25 of /dev/gpiochip0 — choose another with the Hardware… "
                                           "button.";
    }
    void oneBusServesOnePort()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, words);
        TestBus bus(fakeLinuxBusBackends(*tree));
        bus.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, first.toStdString()});
        QVERIFY(bus.chooser().choice(Lpt1Address)->real());
        const int ioctls = fakeLinuxBuses().ioctls;
        bus.chooser().select(Lpt2Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, second.toStdString()});
        const PortChoice &refused = *bus.chooser().choice(Lpt2Address);
        QCOMPARE(refused.fault.problem, PortProblem::HeldByOtherAddress);
        QCOMPARE(QString::fromStdString(portFaultText(refused.fault, ActionWords::window())), words);
        QCOMPARE(fakeLinuxBuses().ioctls, ioctls); // refused before anything was opened
        bus.chooser().select(Lpt1Address, {});
        QVERIFY(bus.chooser().retryIfFailed(Lpt2Address));
        QVERIFY(bus.chooser().choice(Lpt2Address)->real());
    }

    // BLINK from the chosen GPIO line, read as a level; with no line chosen the panel reads the
    // virtual chips' BLINK (what the simulated port reads), never a level nothing read, and the
    // Virtual Bench's words say so. A chip type whose bus is none writes to the virtual chips only.
    void blinkAndBusesNotChosen()
    {
        Rig rig(*tree, settingsFor(Spi, I2c));
        fakeGpio().chips[Gpio].blink = 0;
        QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(0x0438));
        QCOMPARE(fakeGpio().chips[Gpio].input, 25);
        QVERIFY(rig.notices().empty());
        QCOMPARE(rig.choice().backendName,
                 std::string("Linux buses: SPI /dev/spidev0.0 at 500 kHz (or the controller's nearest clock below), "
                             "I²C /dev/i2c-1, BLINK gpiochip0 line 25"));

        rig.select(settingsFor("", I2c, false));
        QVERIFY(rig.choice().real());
        const int reads = fakeGpio().chips[Gpio].reads;
        for (const bool high : {false, true}) {
            rig.bus.setSimulatedBlink(high);
            QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(high ? 0x0478 : 0x0438));
        }
        QCOMPARE(fakeGpio().chips[Gpio].reads, reads);
        QCOMPARE(rig.choice().backendName, std::string("Linux buses: SPI none, I²C /dev/i2c-1, BLINK none"));
        QCOMPARE(text(rig.notices()),
                 QString("KLD7140 (SPI): no SPI device chosen — its writes reach the virtual chips "
                         "only.\nBLINK: no line chosen — the panel shows the virtual chips' BLINK."));
        setChips(rig.bus, true, 1);
        PortRecorder rec(rig.bus);
        writeByteRegister(rig.bus, 0x20, 0x53, 1);
        QCOMPARE(rec.values().size(), size_t(35)); // the virtual chips get every write
        QVERIFY(spiDevice().frames.empty());
        setChips(rig.bus, false, 1);
        writeByteRegister(rig.bus, 0x20, 0x53, 1);
        QCOMPARE(i2cBus().transactions.size(), size_t(1));

        rig.select(settingsFor(Spi, "", false));
        QVERIFY(text(rig.notices())
                    .startsWith("KLD7141 (I²C): no I²C bus chosen — its writes reach the virtual chips only."));
        writeByteRegister(rig.bus, 0x20, 0x53, 1);
        QCOMPARE(i2cBus().transactions.size(), size_t(1));
    }

    // The choice as text: written and read back alike; anything else is refused, so a saved
    // choice of any shape never opens something unintended.
    void settingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("everything") << "spi=/dev/spidev0.1;clock=1200000;i2c=/dev/i2c-7;blink=/dev/gpiochip0:25"
                                    << true;
        QTest::newRow("nothing chosen") << "spi=none;clock=500000;i2c=none;blink=none" << true;
        QTest::newRow("the clock left to its default") << "spi=/dev/spidev0.0;i2c=none;blink=none" << true;
        QTest::newRow("the highest numbers the kernel gives")
            << "spi=/dev/spidev32767.255;i2c=/dev/i2c-1048575;blink=/dev/gpiochip9999:65535" << true;
        QTest::newRow("bus 0 and chip select 0") << "spi=/dev/spidev0.0;i2c=/dev/i2c-0;blink=/dev/gpiochip0:0" << true;
        QTest::newRow("slowest clock") << "spi=none;clock=10000;i2c=none;blink=none" << true;
        QTest::newRow("fastest clock") << "spi=none;clock=10000000;i2c=none;blink=none" << true;
        QTest::newRow("clock too slow") << "spi=none;clock=9999;i2c=none;blink=none" << false;
        QTest::newRow("clock too fast") << "spi=none;clock=10000001;i2c=none;blink=none" << false;
        QTest::newRow("clock not a number") << "spi=none;clock=5e5;i2c=none;blink=none" << false;
        QTest::newRow("a key twice") << "spi=none;spi=none;i2c=none;blink=none" << false;
        QTest::newRow("an unknown key") << "spi=none;i2c=none;blink=none;cs=high" << false;
        QTest::newRow("i2c missing") << "spi=none;blink=none" << false;
        QTest::newRow("a relative device") << "spi=spidev0.0;i2c=none;blink=none" << false;
        QTest::newRow("a BLINK line without its number") << "spi=none;i2c=none;blink=/dev/gpiochip0" << false;
        QTest::newRow("a BLINK line of no chip") << "spi=none;i2c=none;blink=none:3" << false;
        QTest::newRow("a control character") << "spi=/dev/spi\tdev;i2c=none;blink=none" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("too long") << "spi=/" + QString(3000, 'x') + ";i2c=none;blink=none" << false;
    }
    void settingsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        const std::optional<LinuxBusSettings> read = LinuxBusSettings::fromString(text.toStdString());
        QCOMPARE(read.has_value(), readable);
        if (read)
            QCOMPARE(LinuxBusSettings::fromString(read->toString()), read);
    }

    // The buses as the kernel lists them, in number order, with its names; listing opens nothing.
    // The one entry the dialog shows names them; its editor starts from the first of each.
    void listing()
    {
        tree->addI2c("i2c-10", "i2c-ch341-usb at bus 001 device 004");
        tree->addSpi("spidev1.0");
        const LinuxBusFactory factory(fakeLinuxBusCalls(), fakeGpioSystem(), tree->trees());
        QCOMPARE(factory.spiDevices(), (std::vector<LinuxBusDevice>{{"/dev/spidev0.0", "SPI bus 0, chip select 0"},
                                                                    {"/dev/spidev0.1", "SPI bus 0, chip select 1"},
                                                                    {"/dev/spidev1.0", "SPI bus 1, chip select 0"}}));
        QCOMPARE(factory.i2cBuses(),
                 (std::vector<LinuxBusDevice>{{"/dev/i2c-1", "bcm2835 (i2c@7e804000)"},
                                              {"/dev/i2c-7", "MCP2221 usb-i2c bridge"},
                                              {"/dev/i2c-10", "i2c-ch341-usb at bus 001 device 004"}}));
        const std::vector<PortCandidate> candidates = factory.candidates(Lpt1Address);
        QCOMPARE(candidates.size(), size_t(1));
        QCOMPARE(candidates[0].label, std::string("Linux buses"));
        QCOMPARE(candidates[0].detail, std::string("SPI /dev/spidev0.0, /dev/spidev0.1, /dev/spidev1.0; "
                                                   "I²C /dev/i2c-1, /dev/i2c-7, /dev/i2c-10"));
        QCOMPARE(candidates[0].device, std::string(LinuxBusFactory::Device));
        QVERIFY(!factory.servesAutomatically());
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
        QVERIFY(!spiDevice().open && !i2cBus().open);
        QCOMPARE(factory.defaultSettings(), settingsFor(Spi, I2c, false));

        const FakeBusTree empty;
        const LinuxBusFactory none(fakeLinuxBusCalls(), fakeGpioSystem(), empty.trees());
        QCOMPARE(none.candidates(Lpt1Address)[0].detail, std::string("SPI none found; I²C none found"));
    }

    // A PC chipset's SMBus controller, told by the name its kernel driver gives the adapter or by
    // the PCI class of the function it sits on; a USB bridge that speaks SMBus, a graphics card's
    // DDC bus or a board's own controller is none.
    void pcChipsetSmbus_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("pciClass");
        QTest::addColumn<bool>("smbus");
        QTest::newRow("Intel I801") << "SMBus I801 adapter at efa0"
                                    << "" << true;
        QTest::newRow("Intel I801 IDF") << "SMBus I801 IDF adapter at 2000"
                                        << "" << true;
        QTest::newRow("AMD PIIX4, a port") << "SMBus PIIX4 adapter port 0 at 0b00"
                                           << "" << true;
        QTest::newRow("AMD PIIX4") << "SMBus PIIX4 adapter at 0b00"
                                   << "" << true;
        QTest::newRow("nForce2") << "SMBus nForce2 adapter at 4c00"
                                 << "" << true;
        QTest::newRow("AMD8111") << "SMBus2 AMD8111 adapter at 1c00"
                                 << "" << true;
        QTest::newRow("SiS96x") << "SiS96x SMBus adapter at 0x0c00"
                                << "" << true;
        QTest::newRow("VIA") << "SMBus Via Pro adapter at 0400"
                             << "" << true;
        QTest::newRow("ACPI") << "SMBus CMI adapter SMB0"
                              << "" << true;
        QTest::newRow("a controller of PCI class SMBus, named otherwise") << "i2c-foo"
                                                                          << "0x0c0500" << true;
        QTest::newRow("CP2112 USB bridge") << "CP2112 SMBus Bridge on hidraw0"
                                           << "" << false;
        QTest::newRow("MCP2221 USB bridge") << "MCP2221 usb-i2c bridge"
                                            << "" << false;
        QTest::newRow("Raspberry Pi") << "bcm2835 (i2c@7e804000)"
                                      << "" << false;
        QTest::newRow("graphics DDC") << "i915 gmbus dpb"
                                      << "0x030000" << false;
        QTest::newRow("PCI serial bus controller, not SMBus") << "Synopsys DesignWare I2C adapter"
                                                              << "0x0c8000" << false;
        QTest::newRow("no name") << ""
                                 << "" << false;
    }
    void pcChipsetSmbus()
    {
        QFETCH(QString, adapter);
        QFETCH(QString, pciClass);
        QFETCH(bool, smbus);
        QCOMPARE(::pcChipsetSmbus(adapter.toStdString(), pciClass.toStdString()), smbus);
    }

    // On a PC: the chipset's SMBus is listed marked (by its name, and by the PCI class its
    // adapter's device sits on), never taken as the editor's first bus, and offered by id with
    // its caution; every SPI device and I²C bus is a whole choice of its own, the other bus none.
    void pcSmbusIsMarkedAndEachBusIsAWholeChoice()
    {
        const FakeBusTree pc;
        pc.addI2c("i2c-0", "SMBus I801 adapter at efa0", "0x0c0500");
        pc.addI2c("i2c-1", "Renamed SMBus controller", "0x0c0500");
        pc.addI2c("i2c-2", "i915 gmbus dpb", "0x030000");
        pc.addI2c("i2c-3", "CP2112 SMBus Bridge on hidraw0");
        const LinuxBusFactory factory(fakeLinuxBusCalls(), fakeGpioSystem(), pc.trees());
        QCOMPARE(factory.i2cBuses(),
                 (std::vector<LinuxBusDevice>{{"/dev/i2c-0", "SMBus I801 adapter at efa0", true},
                                              {"/dev/i2c-1", "Renamed SMBus controller", true},
                                              {"/dev/i2c-2", "i915 gmbus dpb", false},
                                              {"/dev/i2c-3", "CP2112 SMBus Bridge on hidraw0", false}}));
        QCOMPARE(factory.defaultSettings().i2c, std::string("/dev/i2c-2"));

        const std::vector<PortCandidate> choices = factory.namedChoices(Lpt1Address);
        QCOMPARE(choices.size(), size_t(4));
        QCOMPARE(choices[0].settings, std::string("spi=none;clock=500000;i2c=/dev/i2c-0;blink=none"));
        QCOMPARE(choices[0].detail, std::string("/dev/i2c-0 — SMBus I801 adapter at efa0"));
        QCOMPARE(choices[0].caution.problem, PortProblem::PcChipsetSmbus);
        QVERIFY(!choices[0].caution.failed()); // a caution, not a refusal
        QCOMPARE(QString::fromStdString(portFaultText(choices[0].caution, ActionWords::window())),
                 QString("/dev/i2c-0 is the PC's own SMBus (its chipset's controller): the memory modules answer "
                         "there at 0x50–0x57, the addresses of drivers 1–8, and a write can corrupt their "
                         "settings EEPROMs. Choose it only if the chips are wired to this bus."));
        QCOMPARE(choices[1].caution.problem, PortProblem::PcChipsetSmbus);
        QCOMPARE(choices[2].caution.problem, PortProblem::None);
        QCOMPARE(choices[3].caution.problem, PortProblem::None);
        for (const PortCandidate &c : choices) {
            QCOMPARE(c.device, std::string(LinuxBusFactory::Device));
            QVERIFY(!factory.checkChoice(c.device, c.settings, Lpt1Address).failed());
        }

        const LinuxBusFactory pi(fakeLinuxBusCalls(), fakeGpioSystem(), tree->trees());
        QStringList pis;
        for (const PortCandidate &c : pi.namedChoices(Lpt1Address))
            pis << QString::fromStdString(c.label + ": " + c.settings);
        QCOMPARE(pis, (QStringList{"Linux buses: KLD7140 on SPI: spi=/dev/spidev0.0;clock=500000;i2c=none;blink=none",
                                   "Linux buses: KLD7140 on SPI: spi=/dev/spidev0.1;clock=500000;i2c=none;blink=none",
                                   "Linux buses: KLD7141 on I²C: spi=none;clock=500000;i2c=/dev/i2c-1;blink=none",
                                   "Linux buses: KLD7141 on I²C: spi=none;clock=500000;i2c=/dev/i2c-7;blink=none"}));
        QCOMPARE(fakeLinuxBuses().opens, std::vector<std::string>{});
    }

    // The backend alone, or its one device without settings, names no bus: refused before
    // anything is opened, never the first bus the kernel lists.
    void aChoiceThatNamesNoBusIsRefused_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("the backend alone") << "";
        QTest::newRow("its device, no settings") << LinuxBusFactory::Device;
    }
    void aChoiceThatNamesNoBusIsRefused()
    {
        QFETCH(QString, device);
        TestBus bus(fakeLinuxBusBackends(*tree));
        const PortSelection bare{LinuxBusFactory::Id, device.toStdString(), {}};
        bus.chooser().select(Lpt1Address, bare);
        writeByteRegister(bus, 0x0A, 0x0F, 1);
        const PortChoice &choice = *bus.chooser().choice(Lpt1Address);
        QVERIFY(!choice.real());
        QCOMPARE(choice.fault.problem, PortProblem::ChoiceIncomplete);
        QCOMPARE(QString::fromStdString(portFaultText(choice.fault, ActionWords::window())),
                 QString("the Linux buses write only to the buses named: choose the SPI device and the I²C bus "
                         "(each may be none) with the Hardware… button."));
        QCOMPARE(fakeLinuxBuses().opens, std::vector<std::string>{});
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
        const LinuxBusFactory &factory = static_cast<LinuxBusFactory &>(*bus.chooser().factory(LinuxBusFactory::Id));
        QCOMPARE(factory.checkChoice(LinuxBusFactory::Device, {}, Lpt1Address).problem, PortProblem::ChoiceIncomplete);
    }

    // A kernel driver bound to an address while the bus is open (an EEPROM driver loaded a second
    // later) has that address left alone from then on, by the kernel's own answer before each
    // transaction; once the driver lets it go, the chip is written again and the telling is past.
    void aDriverBoundLaterIsNeverWrittenBehind_data()
    {
        QTest::addColumn<bool>("smbus");
        QTest::newRow("plain I²C") << false;
        QTest::newRow("SMBus only") << true;
    }
    void aDriverBoundLaterIsNeverWrittenBehind()
    {
        QFETCH(bool, smbus);
        if (smbus)
            i2cBus().functions = SmbusOnly;
        Rig rig(*tree, settingsFor("", I2c));
        setChips(rig.bus, false, 2);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(i2cBus().transactions.size(), size_t(2));

        tree->bind("1-0050", "at24");
        for (const uint8_t data : {0x01, 0x02, 0x03})
            writeByteRegister(rig.bus, 0x0B, data, 1);
        writeByteRegister(rig.bus, 0x0C, 0x07, 1, true);
        QCOMPARE(i2cBus().transactions,
                 (std::vector<FakeI2cTransaction>{
                     {0x50, {0x0A, 0x0F}, true}, {0x51, {0x0A, 0x0F}, true}, {0x51, {0x0C, 0x07}, true}}));
        QCOMPARE(rig.noticesTold, 1);
        QVERIFY(rig.choice().real());
        const std::vector<PortFault> held = rig.notices();
        QCOMPARE(held.front().problem, PortProblem::ChipAddressBound);
        QCOMPARE(held.front().count, 4);
        QVERIFY2(text(held).contains("0x50 (driver 1) belongs to the kernel's \"at24\" driver"),
                 qPrintable(text(held)));

        tree->unbind("1-0050");
        writeByteRegister(rig.bus, 0x0D, 0x01, 1);
        QCOMPARE(i2cBus().transactions.back(), (FakeI2cTransaction{0x50, {0x0D, 0x01}, true}));
        QCOMPARE(rig.notices().front().problem, PortProblem::NoSpiBusChosen); // the driver's telling is past
    }

    // Permission denied, told from who may open the node: a group of its own to join where one may
    // read and write it, else the udev rule and the group its chip type's devices go to (spi for
    // spidev, i2c for i2c-dev); the rule's file name whole.
    void permissionWordsFitTheNode_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<QString>("node"); // "owner:group mode"; empty: not known
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("never"); // what these words must not say
        QTest::newRow("spidev, root's alone")
            << true << "root:root 0600"
            << "/dev/spidev0.0: permission denied — only its owner may open it (root:root 0600). Install the bench's "
               "udev rule 70-kld-testbench-buses.rules (part of the package), which gives it to the spi group and to "
               "the user logged in at the machine, then restart (or sudo udevadm control --reload && sudo udevadm "
               "trigger); working from elsewhere (SSH), also add your user to the spi group (sudo groupadd --system "
               "spi where there is none; sudo usermod -aG spi $USER) and log in again. The bench never needs root."
            << "i2c";
        QTest::newRow("spidev, the spi group's")
            << true << "root:spi 0660"
            << "/dev/spidev0.0: permission denied — it belongs to the spi group (root:spi 0660): add your user to it "
               "(sudo usermod -aG spi $USER) and log in again. The bench never needs root."
            << "udev";
        QTest::newRow("i2c-dev, the i2c group's")
            << false << "root:i2c 0660"
            << "/dev/i2c-1: permission denied — it belongs to the i2c group (root:i2c 0660): add your user to it "
               "(sudo usermod -aG i2c $USER) and log in again. The bench never needs root."
            << "spi";
        QTest::newRow("i2c-dev, a group that may only read")
            << false << "root:i2c 0640"
            << "/dev/i2c-1: permission denied — only its owner may open it (root:i2c 0640). Install the bench's udev "
               "rule 70-kld-testbench-buses.rules (part of the package), which gives it to the i2c group"
            << "spi";
        QTest::newRow("spidev, not known")
            << true << ""
            << "/dev/spidev0.0: permission denied — install the bench's udev rule 70-kld-testbench-buses.rules (part "
               "of the package), which gives it to the spi group and to the user logged in at the machine, and "
               "restart; or add your user to the spi group (sudo usermod -aG spi $USER) and log in again."
            << "i2c";
    }
    void permissionWordsFitTheNode()
    {
        QFETCH(bool, spi);
        QFETCH(QString, node);
        QFETCH(QString, words);
        QFETCH(QString, never);
        DeviceNode &faked = spi ? spiDevice().node : i2cBus().node;
        if (!node.isEmpty()) {
            const QStringList parts = node.split(QRegularExpression("[: ]"));
            faked = {true, parts[0].toStdString(), parts[1].toStdString(), parts[2].toUInt(nullptr, 8)};
        }
        (spi ? spiDevice().openErrno : i2cBus().openErrno) = EACCES;
        Rig rig(*tree, spi ? settingsFor(Spi, "", false) : settingsFor("", I2c, false));
        QCOMPARE(rig.choice().fault.problem, PortProblem::BusPermission);
        const QString told = QString::fromStdString(portFaultText(rig.choice().fault, ActionWords::window()));
        QVERIFY2(told.startsWith(words), qPrintable(told));
        QVERIFY2(!told.contains(never), qPrintable(told));
    }

    // An SPI device or an I²C bus that cannot be opened stops nothing but its own chip type: the
    // other bus serves, the failing one is told for its chip type at once (the listeners hear it
    // as they would a failure), its writes reach the virtual chips only, and Try again mends it.
    void oneBusFailingLeavesTheOtherServing_data()
    {
        QTest::addColumn<bool>("spiFails");
        QTest::addColumn<std::function<void(bool)>>("fail");
        QTest::addColumn<QString>("words");
        QTest::newRow("SPI device missing")
            << true << std::function<void(bool)>([](bool on) { spiDevice().openErrno = on ? ENOENT : 0; })
            << "KLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0: no such SPI device";
        QTest::newRow("SPI permission denied")
            << true << std::function<void(bool)>([](bool on) { spiDevice().openErrno = on ? EACCES : 0; })
            << "KLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0: permission denied";
        QTest::newRow("SPI mode refused")
            << true << std::function<void(bool)>([](bool on) { spiDevice().refuse = on ? SPI_IOC_WR_MODE : 0; })
            << "KLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0 refused SPI mode 0";
        QTest::newRow("I²C bus missing") << false << std::function<void(bool)>([](bool on) {
            i2cBus().openErrno = on ? ENOENT : 0;
        }) << "KLD7141 (I²C) writes reach the virtual chips only. /dev/i2c-1: no such I²C bus";
        QTest::newRow("I²C permission denied")
            << false << std::function<void(bool)>([](bool on) { i2cBus().openErrno = on ? EACCES : 0; })
            << "KLD7141 (I²C) writes reach the virtual chips only. /dev/i2c-1: permission denied";
        QTest::newRow("I²C adapter that cannot write") << false << std::function<void(bool)>([](bool on) {
            i2cBus().functions = on ? I2C_FUNC_SMBUS_QUICK : 0x0eff0009;
        }) << "KLD7141 (I²C) writes reach the virtual chips only. /dev/i2c-1: this adapter sends neither";
    }
    void oneBusFailingLeavesTheOtherServing()
    {
        QFETCH(bool, spiFails);
        QFETCH(std::function<void(bool)>, fail);
        QFETCH(QString, words);
        fail(true);
        Rig rig(*tree, settingsFor(Spi, I2c));
        QVERIFY2(rig.choice().real(), qPrintable(rig.status()));
        QVERIFY(rig.told.empty());
        QCOMPARE(rig.noticesTold, 1); // told at once
        QVERIFY(rig.bus.chooser().canTryAgain(Lpt1Address));
        QVERIFY2(text(rig.notices()).startsWith(words), qPrintable(text(rig.notices())));
        QVERIFY(spiFails ? !spiDevice().open : !i2cBus().open); // nothing of it left open

        // The serving bus takes its chip type's writes; the failing one's go to the virtual chips.
        setChips(rig.bus, !spiFails, 1);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
        setChips(rig.bus, spiFails, 1);
        PortRecorder rec(rig.bus);
        writeByteRegister(rig.bus, 0x0B, 0x01, 1);
        QCOMPARE(spiDevice().frames.size(), size_t(spiFails ? 0 : 1));
        QCOMPARE(i2cBus().transactions.size(), size_t(spiFails ? 1 : 0));
        QVERIFY(!rec.values().empty()); // the virtual chips still see every write
        QVERIFY(rig.choice().real());

        fail(false);
        QVERIFY(rig.bus.chooser().retryIfFailed(Lpt1Address));
        QVERIFY(!rig.bus.chooser().canTryAgain(Lpt1Address));
        QVERIFY(rig.notices().empty());
        writeByteRegister(rig.bus, 0x0B, 0x01, 1);
        QCOMPARE(spiDevice().frames.size(), size_t(1));
        QCOMPARE(i2cBus().transactions.size(), size_t(1));
    }

    // A bus lost while in use (the USB bridge unplugged, a transfer that timed out) is told for its
    // chip type while the other serves on; with both gone the backend is lost as a whole.
    void oneBusLostLeavesTheOtherServing()
    {
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 1);
        i2cBus().transferErrno = ENODEV;
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1);
        QVERIFY(rig.choice().real());
        QVERIFY(rig.told.empty());
        QCOMPARE(rig.noticesTold, 1);
        QVERIFY(!i2cBus().open);
        QVERIFY2(text(rig.notices())
                     .startsWith("KLD7141 (I²C) writes reach the virtual chips only. /dev/i2c-1: "
                                 "stopped answering (no such device) — was it unplugged?"),
                 qPrintable(text(rig.notices())));
        setChips(rig.bus, true, 1);
        writeByteRegister(rig.bus, 0x20, 0x53, 1);
        QCOMPARE(spiDevice().frames.size(), size_t(1));

        spiDevice().messageErrno = ENODEV;
        writeByteRegister(rig.bus, 0x20, 0x53, 1);
        QCOMPARE(rig.told.size(), size_t(1));
        QCOMPARE(rig.choice().factoryId, std::string(SimulatedPort::Id));
        QVERIFY2(rig.status().contains("/dev/spidev0.0: stopped answering (no such device)"), qPrintable(rig.status()));
    }

    // What an I²C timeout means is said for what it is — a line held low or a clock stretched past
    // what the adapter waits — never "was it unplugged?".
    void aStuckBusIsToldAsStuck_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::newRow("timed out")
            << ETIMEDOUT
            << "/dev/i2c-1: a transfer to 0x51 (driver 2) timed out — a chip (or a short) is holding SDA or SCL low, "
               "or a chip stretches the clock longer than the adapter waits. Check the wiring and the pull-ups, turn "
               "the chips' power off and on, then press Try again.";
        QTest::newRow("the bus busy too long")
            << EBUSY
            << "/dev/i2c-1: the bus stayed busy — a chip (or a short) is holding SDA or SCL low, or a chip stretches "
               "the clock longer than the adapter waits. Check the wiring and the pull-ups, turn the chips' power off "
               "and on, then press Try again.";
    }
    void aStuckBusIsToldAsStuck()
    {
        QFETCH(int, error);
        QFETCH(QString, words);
        Rig rig(*tree, settingsFor("", I2c));
        setChips(rig.bus, false, 2);
        i2cBus().transferErrno = error;
        writeByteRegister(rig.bus, 0x0A, 0x0F, 2);
        QCOMPARE(rig.told.size(), size_t(1));
        QCOMPARE(rig.told[0].fault.problem, PortProblem::BusTimedOut);
        const QString told = QString::fromStdString(portFaultText(rig.told[0].fault, ActionWords::window()));
        QCOMPARE(told, words);
        QVERIFY(!told.contains("unplugged"));
    }

    // What no longer stands is no longer told: a chip that answers again, and whatever was told
    // of a bus before a Try again opened it afresh (the next unanswered write tells it again,
    // counted on, without a new telling).
    void answeredChipsAreNoLongerTold()
    {
        i2cBus().absent = {0x51, 0x52};
        Rig rig(*tree, settingsFor(Spi, I2c));
        setChips(rig.bus, false, 3);
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(rig.notices().size(), size_t(2));
        i2cBus().absent = {0x52};
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QCOMPARE(rig.notices().size(), size_t(1));
        QCOMPARE(rig.notices()[0].chipAddress, 0x52);

        i2cBus().absent = {};
        rig.bus.chooser().retry(Lpt1Address);
        QVERIFY(rig.notices().empty());
        writeByteRegister(rig.bus, 0x0A, 0x0F, 1, true);
        QVERIFY(rig.notices().empty());
        i2cBus().absent = {0x52};
        writeByteRegister(rig.bus, 0x0A, 0x0F, 3);
        QCOMPARE(rig.notices().size(), size_t(1));
        QCOMPARE(rig.notices()[0].count, 3);
        QCOMPARE(rig.noticesTold, 1);
    }

    // A clock as the user reads it: rounded, never cut short; and where it is told the controller
    // is said to run at the nearest clock it can make at or below it.
    void clockWords_data()
    {
        QTest::addColumn<uint>("hz");
        QTest::addColumn<QString>("words");
        QTest::newRow("1.25 MHz") << 1'250'000u << "1.25 MHz";
        QTest::newRow("to the nearest kHz, up") << 1'234'567u << "1.235 MHz";
        QTest::newRow("to the nearest kHz, down") << 1'234'499u << "1.234 MHz";
        QTest::newRow("rounds to a whole MHz") << 1'999'999u << "2 MHz";
        QTest::newRow("1 MHz") << 1'000'000u << "1 MHz";
        QTest::newRow("10 MHz") << 10'000'000u << "10 MHz";
        QTest::newRow("500 kHz") << 500'000u << "500 kHz";
        QTest::newRow("just below 1 MHz") << 999'999u << "999.999 kHz";
        QTest::newRow("10 kHz") << 10'000u << "10 kHz";
        QTest::newRow("12.5 kHz") << 12'500u << "12.5 kHz";
    }
    void clockWords()
    {
        QFETCH(uint, hz);
        QFETCH(QString, words);
        QCOMPARE(QString::fromStdString(clockText(hz)), words);
        LinuxBusSettings settings = settingsFor(Spi, "", false);
        settings.clockHz = hz;
        if (hz < LinuxBusSettings::MinClockHz)
            return;
        Rig rig(*tree, settings);
        QVERIFY2(rig.status().contains("SPI /dev/spidev0.0 at " + words + " (or the controller's nearest clock below)"),
                 qPrintable(rig.status()));
    }
};

int runLinuxBusTests(int argc, char **argv)
{
    TestLinuxBuses tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_linux_buses.moc"
