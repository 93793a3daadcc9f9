// The Linux buses over fake spidev and i2c-dev devices: frame for frame what the pins describe, the acknowledge told once per address, bound addresses left alone, a lost bus, every refusal, BLINK, the choice as text and the listing.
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

constexpr const char *Spi = "/dev-fake/spidev0.0";
constexpr const char *I2c = "/dev-fake/i2c-1";
constexpr const char *Gpio = "/dev/gpiochip0";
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

QString text(const std::vector<PortFault> &notices)
{
    return QString::fromStdString(portNoticesText(notices, ActionWords::window()));
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(FakeBusTree &)>)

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
    // chip), by I2C_RDWR where the adapter speaks plain I²C, else by SMBus "write byte data" with
    // the address set only when it changes.
    void i2cFrameForFrame_data()
    {
        QTest::addColumn<bool>("smbus");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<int>("addressCalls"); // I2C_SLAVE calls for the two register writes
        for (const bool smbus : {false, true}) {
            const char *kind = smbus ? "SMBus only" : "plain I²C";
            QTest::addRow("%s, driver 3", kind) << smbus << 4 << 3 << false << (smbus ? 1 : 0);
            QTest::addRow("%s, global, 2 chips", kind) << smbus << 2 << 1 << true << (smbus ? 4 : 0);
            QTest::addRow("%s, global, 16 chips", kind) << smbus << 16 << 1 << true << (smbus ? 32 : 0);
        }
    }
    void i2cFrameForFrame()
    {
        QFETCH(bool, smbus);
        QFETCH(int, chips);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, addressCalls);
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
        QCOMPARE(i2cBus().slaveCalls, addressCalls);
        QCOMPARE(fakeLinuxBuses().ioctls, transactions + addressCalls);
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
        QCOMPARE(text({notices[0]}), QString("/dev-fake/i2c-1: no chip answered at 0x51 (driver 2) — check its address "
                                             "pins, power and wiring (3 writes so far)."));
    }

    // A global write to 16 chips none of which answers: sixteen transactions, one telling (not
    // sixteen), a line per address; the bus stays chosen and the next write goes out too.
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
        QVERIFY(text(notices).contains("no chip answered at 0x5F (driver 16)"));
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
            QCOMPARE(words, QString("/dev-fake/i2c-1: 0x50 (driver 1) belongs to a kernel driver, so the bench leaves "
                                    "it alone (2 writes held back) — unbind it (see "
                                    "/sys/bus/i2c/devices/1-0050/driver) or give the chip another address."));
        else
            QCOMPARE(words, QString("/dev-fake/i2c-1: 0x50 (driver 1) belongs to the kernel's \"at24\" driver, so the "
                                    "bench leaves it alone (2 writes held back) — unbind it (echo 1-0050 | sudo tee "
                                    "/sys/bus/i2c/drivers/at24/unbind) or give the chip another address."));
    }

    // The bus goes in the middle of a font upload (a USB bridge unplugged: ENODEV): told once as
    // lost, the simulated port takes the rest of the upload (every write still reaches the taps),
    // and Try again brings the bus back.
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
        Rig rig(*tree, settingsFor(Spi, I2c));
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
                                       + ": stopped answering (No such device) — was it "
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

    // What stops the buses being opened, told as facts the words turn into what to do; the
    // simulated port serves, and nothing is left open.
    void refusals_data()
    {
        QTest::addColumn<std::function<void(FakeBusTree &)>>("arrange");
        QTest::addColumn<QString>("settings"); // empty: SPI, I²C and BLINK as in the other tests
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("remedy");
        QTest::addColumn<QString>("words");
        const auto row = [](const char *name, std::function<void(FakeBusTree &)> arrange, QString settings,
                            PortFailure kind, PortProblem problem, PortRemedy remedy, QString words) {
            QTest::newRow(name) << arrange << settings << int(kind) << int(problem) << int(remedy) << words;
        };
        row(
            "SPI device missing", [](FakeBusTree &) { spiDevice().openErrno = ENOENT; }, {}, PortFailure::NoPort,
            PortProblem::NoSpiDevice, PortRemedy::SystemSetup,
            "/dev-fake/spidev0.0: no such SPI device — enable the SPI interface (on a Raspberry Pi: dtparam=spi=on");
        row(
            "I²C bus missing", [](FakeBusTree &) { i2cBus().openErrno = ENOENT; }, {}, PortFailure::NoPort,
            PortProblem::NoI2cBus, PortRemedy::SystemSetup,
            "/dev-fake/i2c-1: no such I²C bus — load the i2c-dev module (sudo modprobe i2c-dev");
        row(
            "SPI permission denied", [](FakeBusTree &) { spiDevice().openErrno = EACCES; }, {},
            PortFailure::PermissionDenied, PortProblem::BusPermission, PortRemedy::SystemSetup,
            "/dev-fake/spidev0.0: permission denied — install the bench's udev rule (70-kld-testbench-buses.rules");
        row(
            "I²C permission denied", [](FakeBusTree &) { i2cBus().openErrno = EACCES; }, {},
            PortFailure::PermissionDenied, PortProblem::BusPermission, PortRemedy::SystemSetup,
            "/dev-fake/i2c-1: permission denied");
        row(
            "mode 0 refused",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MODE;
                spiDevice().refuseErrno = EINVAL;
            },
            {}, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "/dev-fake/spidev0.0 refused SPI mode 0 (Invalid argument) — choose another device with the Hardware… "
            "button.");
        row(
            "clock refused",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MAX_SPEED_HZ;
                spiDevice().refuseErrno = EINVAL;
            },
            {}, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "/dev-fake/spidev0.0 refused a clock of 500 kHz (Invalid argument)");
        row(
            "not an SPI device",
            [](FakeBusTree &) {
                spiDevice().refuse = SPI_IOC_WR_MODE;
                spiDevice().refuseErrno = ENOTTY;
            },
            {}, PortFailure::NotAPort, PortProblem::BusSetupRefused, PortRemedy::ChooseOther,
            "(Inappropriate ioctl for device)");
        row(
            "an adapter that cannot write", [](FakeBusTree &) { i2cBus().functions = I2C_FUNC_SMBUS_QUICK; }, {},
            PortFailure::NotAPort, PortProblem::NoI2cWrites, PortRemedy::ChooseOther,
            "/dev-fake/i2c-1: this adapter sends neither plain I²C nor SMBus byte-data writes");
        row(
            "BLINK line in use",
            [](FakeBusTree &) {
                fakeGpio().chips[Gpio].lines[25] = {"GPIO25", true, "led0"};
            },
            {}, PortFailure::Busy, PortProblem::LineInUse, PortRemedy::FreeDevice,
            "GPIO25 (line 25) of gpiochip0 (for BLINK) is in use by \"led0\"");
        row(
            "BLINK line beyond the chip", [](FakeBusTree &) {}, "spi=none;i2c=none;blink=/dev/gpiochip0:60",
            PortFailure::Other, PortProblem::NoSuchLine, PortRemedy::ChooseOther,
            "gpiochip0 has no line 60 (chosen for BLINK); its lines are 0 to 53.");
        row(
            "GPIO chip closed to this user", [](FakeBusTree &) { fakeGpio().chips[Gpio].openErrno = EACCES; }, {},
            PortFailure::PermissionDenied, PortProblem::GpioPermission, PortRemedy::SystemSetup,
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
        bus.chooser().select(Lpt1Address,
                             {LinuxBusFactory::Id, LinuxBusFactory::Device,
                              settings.isEmpty() ? settingsFor(Spi, I2c).toString() : settings.toStdString()});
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
                                              << "spi=/dev-fake/spidev0.0;clock=fast;i2c=none;blink=none"
                                              << "settings";
        QTest::newRow("a key unknown") << "buses"
                                       << "spi=/dev-fake/spidev0.0;i2c=none;blink=none;cs=high"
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

    // The bench's two port addresses never share a bus or a BLINK line: the second is refused
    // before anything is opened, naming the address that holds it, and served once the first lets
    // it go.
    void oneBusServesOnePort_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("words");
        QTest::newRow("the SPI device") << "spi=/dev-fake/spidev0.0;i2c=none;blink=none"
                                        << "spi=/dev-fake/spidev0.0;i2c=/dev-fake/i2c-1;blink=none"
                                        << "/dev-fake/spidev0.0: LPT1 uses it — choose other hardware for LPT2 with "
                                           "the Hardware… button.";
        QTest::newRow("the I²C bus") << "spi=none;i2c=/dev-fake/i2c-1;blink=none"
                                     << "spi=none;i2c=/dev-fake/i2c-1;blink=/dev/gpiochip0:25"
                                     << "/dev-fake/i2c-1: LPT1 uses it — choose other hardware for LPT2 with the "
                                        "Hardware… button.";
        QTest::newRow("the BLINK line") << "spi=/dev-fake/spidev0.0;i2c=none;blink=/dev/gpiochip0:25"
                                        << "spi=none;i2c=/dev-fake/i2c-1;blink=/dev/gpiochip0:25"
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
                 std::string(
                     "Linux buses: SPI /dev-fake/spidev0.0 at 500 kHz, I²C /dev-fake/i2c-1, BLINK gpiochip0 line 25"));

        rig.select(settingsFor("", I2c, false));
        QVERIFY(rig.choice().real());
        const int reads = fakeGpio().chips[Gpio].reads;
        for (const bool high : {false, true}) {
            rig.bus.setSimulatedBlink(high);
            QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(high ? 0x0478 : 0x0438));
        }
        QCOMPARE(fakeGpio().chips[Gpio].reads, reads);
        QCOMPARE(rig.choice().backendName, std::string("Linux buses: SPI none, I²C /dev-fake/i2c-1, BLINK none"));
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
    // The one entry the dialog shows names them, and opened as it stands it takes the first of each.
    void listing()
    {
        tree->addI2c("i2c-10", "i2c-ch341-usb at bus 001 device 004");
        tree->addSpi("spidev1.0");
        const LinuxBusFactory factory(fakeLinuxBusCalls(), fakeGpioSystem(), tree->trees());
        QCOMPARE(factory.spiDevices(),
                 (std::vector<LinuxBusDevice>{{"/dev-fake/spidev0.0", "SPI bus 0, chip select 0"},
                                              {"/dev-fake/spidev0.1", "SPI bus 0, chip select 1"},
                                              {"/dev-fake/spidev1.0", "SPI bus 1, chip select 0"}}));
        QCOMPARE(factory.i2cBuses(),
                 (std::vector<LinuxBusDevice>{{"/dev-fake/i2c-1", "bcm2835 (i2c@7e804000)"},
                                              {"/dev-fake/i2c-7", "MCP2221 usb-i2c bridge"},
                                              {"/dev-fake/i2c-10", "i2c-ch341-usb at bus 001 device 004"}}));
        const std::vector<PortCandidate> candidates = factory.candidates(Lpt1Address);
        QCOMPARE(candidates.size(), size_t(1));
        QCOMPARE(candidates[0].label, std::string("Linux buses"));
        QCOMPARE(candidates[0].detail, std::string("SPI /dev-fake/spidev0.0, /dev-fake/spidev0.1, /dev-fake/spidev1.0; "
                                                   "I²C /dev-fake/i2c-1, /dev-fake/i2c-7, /dev-fake/i2c-10"));
        QCOMPARE(candidates[0].device, std::string(LinuxBusFactory::Device));
        QVERIFY(!factory.servesAutomatically());
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
        QVERIFY(!spiDevice().open && !i2cBus().open);
        QCOMPARE(factory.defaultSettings(), settingsFor(Spi, I2c, false));

        const FakeBusTree empty;
        const LinuxBusFactory none(fakeLinuxBusCalls(), fakeGpioSystem(), empty.trees());
        QCOMPARE(none.candidates(Lpt1Address)[0].detail, std::string("SPI none found; I²C none found"));
    }
};

int runLinuxBusTests(int argc, char **argv)
{
    TestLinuxBuses tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_linux_buses.moc"
