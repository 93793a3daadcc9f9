// The command line's hardware ids for the Linux buses over their fakes: `list` names every bus whole, the bare id is refused with them, a device no bus is never opened, and one bus failing stops only its own chip type.
#include "cli/cli_test_support.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"
#include "core/ports/linux_buses/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_ppdev.h"
#include "support/fake_systems.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace
{
// A PC with its chipset's SMBus and a USB bridge, or a Raspberry Pi with its SPI device and bus.
struct Buses {
    FakeBusTree tree;
    explicit Buses(bool pc)
    {
        resetFakeSystems();
        addFakeGpioChip(0);
        if (pc) {
            tree.addI2c("i2c-0", "SMBus I801 adapter at efa0", "0x0c0500");
            tree.addI2c("i2c-7", "MCP2221 usb-i2c bridge");
            fakeLinuxBuses().i2c["/dev/i2c-0"];
            fakeLinuxBuses().i2c["/dev/i2c-7"];
        } else {
            addCommonBuses(tree);
        }
    }
    // The program's own backend list over the fakes.
    PortBackendFactories backends() const
    {
        return standardPortBackends(
            fakePortSystems("/nonexistent-proc", "/dev-fake", "/nonexistent-usb", tree.trees()));
    }
};

// The lines `list` prints for the Linux buses.
QStringList busLines(const std::string &out)
{
    QStringList lines;
    for (const std::string &line : linesOf(out))
        if (line.starts_with(LinuxBusFactory::Id))
            lines << QString::fromStdString(line);
    return lines;
}

// No bus device or parallel port was opened, nor (unless listing, which reads each GPIO chip's
// lines) a GPIO chip.
bool nothingOpened(bool gpioListed = false)
{
    return fakeLinuxBuses().opens.empty() && fakePpdev().openedPath.empty()
           && (gpioListed || fakeGpio().opened.empty());
}

void saveChoice(const PortSelection &choice)
{
    SavedChoices store(SavedChoices::defaultPath());
    QFile::remove(QString::fromStdString(store.path()));
    QVERIFY(!store.save(Lpt1Base, choice).failed());
}
} // namespace

class TestCliHardware : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(QString::fromStdString(SavedChoices::defaultPath())); }

    // `list` prints one whole id per SPI device and per I²C bus, each named as the window's editor
    // names it (the node and the kernel's adapter name); a PC chipset's SMBus says what answers
    // there. Listing opens nothing.
    void listNamesEveryBusWhole_data()
    {
        QTest::addColumn<bool>("pc");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a Raspberry Pi")
            << false
            << QStringList{"linux-buses:buses:spi=/dev/spidev0.0;clock=500000;i2c=none;blink=none\tLinux buses: "
                           "KLD7140 on SPI — /dev/spidev0.0 — SPI bus 0, chip select 0",
                           "linux-buses:buses:spi=/dev/spidev0.1;clock=500000;i2c=none;blink=none\tLinux buses: "
                           "KLD7140 on SPI — /dev/spidev0.1 — SPI bus 0, chip select 1",
                           "linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-1;blink=none\tLinux buses: KLD7141 "
                           "on I²C — /dev/i2c-1 — bcm2835 (i2c@7e804000)",
                           "linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-7;blink=none\tLinux buses: KLD7141 "
                           "on I²C — /dev/i2c-7 — MCP2221 usb-i2c bridge"};
        QTest::newRow("a PC")
            << true
            << QStringList{"linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-0;blink=none\tLinux buses: KLD7141 "
                           "on I²C — /dev/i2c-0 — SMBus I801 adapter at efa0 — caution: /dev/i2c-0 is the PC's own "
                           "SMBus (its chipset's controller): the memory modules answer there at 0x50–0x57, the "
                           "addresses of drivers 1–8, and a write can corrupt their settings EEPROMs. Choose it only "
                           "if the chips are wired to this bus.",
                           "linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-7;blink=none\tLinux buses: KLD7141 "
                           "on I²C — /dev/i2c-7 — MCP2221 usb-i2c bridge"};
    }
    void listNamesEveryBusWhole()
    {
        QFETCH(bool, pc);
        QFETCH(QStringList, lines);
        const Buses buses(pc);
        TestBus bus(buses.backends());
        const CliRun run = runCliHere(bus, {"list"});
        QCOMPARE(run.status, 0);
        QCOMPARE(busLines(run.out), lines);
        QVERIFY(nothingOpened(true));
    }

    // The bare ids name no bus: refused with status 2 and the whole ids there are, before anything
    // is opened or written — never the first bus the kernel lists (on a PC, its memory modules').
    // Each id offered reaches its own bus, and only it.
    void aBareIdIsRefusedWithTheWholeOnes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("the backend") << "linux-buses";
        QTest::newRow("its device") << "linux-buses:buses";
    }
    void aBareIdIsRefusedWithTheWholeOnes()
    {
        QFETCH(QString, id);
        const Buses buses(true);
        TestBus bus(buses.backends());
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, {"--hardware", id, "--i2c", "write", "0x20", "0x53"});
        QCOMPARE(run.status, 2);
        const QString err = QString::fromStdString(run.err);
        QVERIFY2(err.contains(id + " names no bus: the Linux buses write only to the buses named"), qPrintable(err));
        QVERIFY2(err.contains("'linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-0;blink=none'  Linux buses: "
                              "KLD7141 on I²C — /dev/i2c-0 — SMBus I801 adapter at efa0 — caution"),
                 qPrintable(err));
        QVERIFY2(err.contains("'linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-7;blink=none'"), qPrintable(err));
        QVERIFY(nothingOpened());
        QVERIFY(rec.writes.empty());
        QVERIFY(fakeLinuxBuses().i2c["/dev/i2c-0"].transactions.empty());

        const CliRun list = runCliHere(bus, {"list"});
        for (const QString &line : busLines(list.out)) {
            const QString whole = line.section('\t', 0, 0);
            fakeLinuxBuses().i2c["/dev/i2c-0"].transactions.clear();
            fakeLinuxBuses().i2c["/dev/i2c-7"].transactions.clear();
            const CliRun written = runCliHere(bus, {"--hardware", whole, "--i2c", "write", "0x20", "0x53"});
            QVERIFY2(written.status == 0, written.err.c_str());
            const bool first = whole.contains("i2c-0");
            QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-0"].transactions.size(), size_t(first ? 1 : 0));
            QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-7"].transactions.size(), size_t(first ? 0 : 1));
        }
    }

    // A device no Linux bus is — another file, a path out of /dev, /dev/null, a number of twenty
    // digits, a trailing blank, a look-alike character — is never opened: named with --hardware it
    // is status 2; saved (a file edited by hand) the saved choice "could not be read", status 1.
    void aDeviceNoBusIsIsNeverOpened_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::newRow("/etc/passwd") << "spi=/etc/passwd;i2c=none;blink=none";
        QTest::newRow("out of /dev and back") << "spi=none;i2c=/dev/../etc/passwd;blink=none";
        QTest::newRow("/dev/null") << "spi=/dev/null;i2c=none;blink=none";
        QTest::newRow("20 digits") << "spi=none;i2c=/dev/i2c-12345678901234567890;blink=none";
        QTest::newRow("a trailing blank") << "spi=none;i2c=/dev/i2c-1 ;blink=none";
        QTest::newRow("a look-alike hyphen") << "spi=none;i2c=/dev/i2c\u20101;blink=none";
        QTest::newRow("a full-width digit") << "spi=/dev/spidev\uFF10.0;i2c=none;blink=none";
        QTest::newRow("a BLINK line of another file") << "spi=none;i2c=/dev/i2c-1;blink=/etc/passwd:1";
    }
    void aDeviceNoBusIsIsNeverOpened()
    {
        QFETCH(QString, settings);
        const Buses buses(false);
        TestBus bus(buses.backends());
        PortRecorder rec(bus);
        const QString id = "linux-buses:buses:" + settings;
        const CliRun named = runCliHere(bus, {"--hardware", id, "--i2c", "write", "0x20", "0x53"});
        QCOMPARE(named.status, 2);
        QVERIFY2(QString::fromStdString(named.err).contains("settings value"), named.err.c_str());

        saveChoice({LinuxBusFactory::Id, LinuxBusFactory::Device, settings.toStdString()});
        const CliRun saved = runCliHere(bus, {"--i2c", "write", "0x20", "0x53"});
        QCOMPARE(saved.status, 1);
        QVERIFY2(QString::fromStdString(saved.err).contains("the saved choice for LPT1 could not be read"),
                 saved.err.c_str());
        QVERIFY(nothingOpened());
        QVERIFY(rec.writes.empty());
    }

    // With the SPI device refused and the I²C bus serving, KLD7141 work goes on (status 0) and
    // KLD7140 work stops with the SPI device's own words (status 1), writing to no bus.
    void oneBusFailingStopsOnlyItsChipType()
    {
        const Buses buses(false);
        fakeLinuxBuses().spi["/dev/spidev0.0"].openErrno = EACCES;
        TestBus bus(buses.backends());
        const QStringList both{"--hardware", "linux-buses:buses:spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=none"};
        const CliRun i2c = runCliHere(bus, both + QStringList{"--i2c", "--drivers", "2", "run", "-"},
                                      "write 0x20 0x41\n--driver 2 write 0x21 0x42\n");
        QVERIFY2(i2c.status == 0, i2c.err.c_str());
        QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-1"].transactions.size(), size_t(2));
        QVERIFY2(i2c.err.find("spidev") == std::string::npos, i2c.err.c_str());

        const CliRun spi = runCliHere(bus, both + QStringList{"run", "-"}, "write 0x20 0x41\nwrite 0x21 0x42\n");
        QCOMPARE(spi.status, 1);
        QVERIFY2(QString::fromStdString(spi.err).contains("(standard input):1: /dev/spidev0.0: permission denied"),
                 spi.err.c_str());
        QVERIFY(fakeLinuxBuses().spi["/dev/spidev0.0"].frames.empty());

        // The BLINK line is read beside a healthy I²C bus whatever the SPI device does.
        const CliRun blink = runCliHere(
            bus, {"--hardware", "linux-buses:buses:spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25", "blink"},
            "");
        QVERIFY2(blink.status == 0, blink.err.c_str());
        QVERIFY2(blink.out.rfind("low (the port's BLINK input", 0) == 0
                     || blink.out.rfind("high (the port's BLINK input", 0) == 0,
                 blink.out.c_str());
    }

    // A chip type's bus "none" is told, with status 1, where the run put writes of that chip type on
    // the wires, and only there: the demonstration pattern writes both types whatever --spi or
    // --i2c says; blink writes nothing, so it answers from the BLINK line alone.
    void aBusOfNoneIsToldWhereItWasWritten_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told"); // empty: stderr is empty
        QTest::addColumn<int>("spiFrames");
        QTest::addColumn<int>("i2cTransactions");
        const QString spiOnly = "spi=/dev/spidev0.0;i2c=none;blink=none";
        const QString i2cOnly = "spi=none;i2c=/dev/i2c-1;blink=none";
        const QString i2cAndBlink = "spi=none;i2c=/dev/i2c-1;blink=/dev/gpiochip0:25";
        QTest::newRow("SPI alone, demo") << spiOnly << QStringList{"demo"} << 1 << "KLD7141 (I²C): no I²C bus chosen"
                                         << 21 << 0;
        QTest::newRow("I2C alone, demo with --i2c")
            << i2cOnly << QStringList{"--i2c", "demo"} << 1 << "KLD7140 (SPI): no SPI device chosen" << 0 << 26;
        QTest::newRow("I2C alone, an I2C write")
            << i2cOnly << QStringList{"--i2c", "write", "0x20", "0x53"} << 0 << "" << 0 << 1;
        QTest::newRow("I2C alone, an SPI write")
            << i2cOnly << QStringList{"write", "0x20", "0x53"} << 1 << "KLD7140 (SPI): no SPI device chosen" << 0 << 0;
        QTest::newRow("I2C and BLINK, blink") << i2cAndBlink << QStringList{"blink"} << 0 << "" << 0 << 0;
        QTest::newRow("I2C and BLINK, a script of blink and show")
            << i2cAndBlink << QStringList{"run", "-"} << 0 << "" << 0 << 0;
    }
    void aBusOfNoneIsToldWhereItWasWritten()
    {
        QFETCH(QString, settings);
        QFETCH(QStringList, command);
        QFETCH(int, status);
        QFETCH(QString, told);
        QFETCH(int, spiFrames);
        QFETCH(int, i2cTransactions);
        const Buses buses(false);
        TestBus bus(buses.backends());
        const CliRun run =
            runCliHere(bus, QStringList{"--hardware", "linux-buses:buses:" + settings} + command, "blink\nshow\n");
        QVERIFY2(run.status == status, run.err.c_str());
        if (told.isEmpty())
            QVERIFY2(run.err.empty(), run.err.c_str());
        else
            QVERIFY2(QString::fromStdString(run.err).contains(told), run.err.c_str());
        if (settings.contains("gpiochip"))
            QVERIFY2(run.out.starts_with("high (the port's BLINK input"), run.out.c_str());
        QCOMPARE(fakeLinuxBuses().spi["/dev/spidev0.0"].frames.size(), size_t(spiFrames));
        QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-1"].transactions.size(), size_t(i2cTransactions));
    }
};

int runCliHardwareTests(int argc, char **argv)
{
    TestCliHardware tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_hardware.moc"
