// One contract, every backend: each backend's fake hardware is driven through the same cases — serving, bursts, BLINK, unplugged mid-burst, try again, busy, permission.
#include "core/ports/direct_io/backend.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"
#include "support/port_recorder.h"
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>
#include <functional>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace
{

std::unique_ptr<FakeKernelPorts> g_kernelPorts; // parport0 at 0x378
std::unique_ptr<FakeUsbDevices> g_usbDevices; // an FT232H, serial FT1ABC
std::unique_ptr<FakeBusTree> g_busTree; // spidev0.0 and i2c-1

FakeGpioChip &gpioChip() { return fakeGpio().chips["/dev/gpiochip0"]; }

// One backend over its fake hardware: how to build it, what the device received, and how to make
// the hardware do each thing the contract covers.
struct Hardware {
    const char *name;
    std::function<void()> reset; // the fakes as a working device leaves them
    std::function<PortBackendFactories()> factories;
    PortSelection selection; // what is chosen for 0x378; automatic for the parallel port backends
    std::string backendName; // how the status line names it while it serves
    std::function<std::vector<uint8_t>()> received; // the data bytes the device took, in order
    std::function<void(bool)> setBlink;
    std::function<void(bool)> unplug; // null: a loss this backend cannot see
    std::function<void(bool)> holdElsewhere; // null: nothing can hold what it uses
    std::function<void(bool)> forbid; // the user may not use it
    PortFailure forbiddenKind; // how that failure counts for the automatic choice
    QStringList lostWords, busyWords, forbiddenWords; // what the user reads for each
    // What the device takes for the register write the cases make (SPI, one chip, 0x20 0x53):
    // empty for the backends that take the port's bytes themselves; a backend that sends frames
    // takes the frame.
    std::vector<uint8_t> takes = {};
};

const std::vector<Hardware> &hardware()
{
    static const std::vector<Hardware> list{
        {"ppdev",
         [] { fakePpdev() = {}; },
         [] { return fakePpdevBackends(g_kernelPorts->root(), "/dev-fake"); },
         {},
         "ppdev /dev-fake/parport0",
         [] { return fakePpdev().written; },
         [](bool high) { fakePpdev().status = high ? 0x78 : 0x38; },
         [](bool gone) { fakePpdev().writeErrno = gone ? ENODEV : 0; },
         [](bool held) {
             fakePpdev().failRequest = held ? PPCLAIM : 0;
             fakePpdev().failErrno = EBUSY;
         },
         [](bool forbidden) { fakePpdev().openErrno = forbidden ? EACCES : 0; },
         PortFailure::PermissionDenied,
         {"/dev-fake/parport0: the port stopped working (no such device)"},
         {"/dev-fake/parport0: busy — another driver or program holds the port"},
         {"/dev-fake/parport0: permission denied", "lp group"}},
        {"direct I/O",
         [] {
             fakePortIo() = {};
             addFakeIoPort(0x378);
         },
         [] {
             PortBackendFactories list;
             list.push_back(std::make_unique<DirectIoFactory>(fakePortIoCalls()));
             return list;
         },
         {},
         "direct I/O",
         [] { return fakePortIo().written; },
         [](bool high) { fakePortIo().registers[0x379] = high ? 0x78 : 0x38; },
         nullptr, // the processor's port instructions never fail
         nullptr, // nothing holds an I/O port
         [](bool forbidden) { fakePortIo().iopermErrno = forbidden ? EPERM : 0; },
         PortFailure::NoPort, // without the privilege nothing is known of a port: the search goes on
         {},
         {},
         {"direct I/O at 0x378: operation not permitted (needs the I/O privilege)"}},
        {"USB adapter",
         [] { fakeUsb() = {}; },
         [] { return fakeUsbBackends(g_usbDevices->root()); },
         {UsbBitBangFactory::Id, "FT1ABC/A"},
         "USB FT232H FT1ABC",
         [] {
             std::vector<uint8_t> bytes;
             for (const std::vector<uint8_t> &t : fakeUsb().transfers)
                 bytes.insert(bytes.end(), t.begin(), t.end());
             return bytes;
         },
         [](bool high) { fakeUsb().inputPins = high ? 0x40 : 0x00; },
         [](bool gone) { fakeUsb().unplugged = gone; },
         [](bool held) { fakeUsb().openError = held ? UsbOpenError::Busy : UsbOpenError::None; },
         [](bool forbidden) { fakeUsb().openError = forbidden ? UsbOpenError::PermissionDenied : UsbOpenError::None; },
         PortFailure::PermissionDenied,
         {"USB adapter FT232H FT1ABC: unplugged — plug it in again, then press Try again."},
         {"USB adapter FT232H FT1ABC: in use by another program"},
         {"USB adapter FT232H FT1ABC: permission denied", "udev rule"}},
        {"GPIO lines",
         [] {
             fakeGpio() = {};
             addFakeGpioChip(0);
         },
         [] { return fakeGpioBackends(); },
         {GpioLinesFactory::Id, "/dev/gpiochip0", GpioLinesSettings{}.settingsText()},
         "GPIO gpiochip0 (pinctrl-bcm2711) lines 17,27,22,23,24, BLINK 25",
         [] { return gpioChip().sets; },
         [](bool high) { gpioChip().blink = high ? 1 : 0; },
         [](bool gone) { gpioChip().setErrno = gone ? ENODEV : 0; },
         [](bool held) {
             gpioChip().lines[17] = {"GPIO17", held, held ? "spi1 CS1" : ""};
         },
         [](bool forbidden) { gpioChip().openErrno = forbidden ? EACCES : 0; },
         PortFailure::PermissionDenied,
         {"gpiochip0: the GPIO lines stopped answering (no such device)"},
         {"GPIO17 (line 17) of gpiochip0 (for D0 SPI_CLK) is in use by \"spi1 CS1\""},
         {"/dev/gpiochip0: permission denied", "gpio group"}},
        {"Linux buses",
         [] {
             fakeLinuxBuses() = {};
             fakeLinuxBuses().spi["/dev/spidev0.0"];
             fakeLinuxBuses().i2c["/dev/i2c-1"];
             fakeGpio() = {};
             addFakeGpioChip(0);
         },
         [] { return fakeLinuxBusBackends(*g_busTree); },
         // The SPI device alone: the one bus chosen serves, or the backend fails (with the I²C
         // bus chosen too, it would serve on while the SPI device fails).
         {LinuxBusFactory::Id, LinuxBusFactory::Device,
          "spi=/dev/spidev0.0;clock=500000;i2c=none;blink=/dev/gpiochip0:25"},
         "Linux buses: SPI /dev/spidev0.0 at 500 kHz (or the controller's nearest clock below), I²C none, BLINK "
         "gpiochip0 line 25",
         [] {
             std::vector<uint8_t> bytes;
             for (const std::vector<uint8_t> &frame : fakeLinuxBuses().spi["/dev/spidev0.0"].frames)
                 bytes.insert(bytes.end(), frame.begin(), frame.end());
             return bytes;
         },
         [](bool high) { gpioChip().blink = high ? 1 : 0; },
         [](bool gone) { fakeLinuxBuses().spi["/dev/spidev0.0"].messageErrno = gone ? ENODEV : 0; },
         [](bool held) {
             gpioChip().lines[25] = {"GPIO25", held, held ? "led0" : ""};
         },
         [](bool forbidden) { fakeLinuxBuses().spi["/dev/spidev0.0"].openErrno = forbidden ? EACCES : 0; },
         PortFailure::PermissionDenied,
         {"/dev/spidev0.0: stopped answering (no such device)"},
         {"GPIO25 (line 25) of gpiochip0 (for BLINK) is in use by \"led0\""},
         {"/dev/spidev0.0: permission denied", "udev rule"},
         {0x20, 0x53}},
    };
    return list;
}

// The bus over one backend, its choice made, every failure it tells kept.
struct Rig {
    explicit Rig(const Hardware &h) : bus(h.factories())
    {
        bus.chooser().addFailureListener([this](const PortChoice &c) { told.push_back(c); });
        if (!h.selection.automatic())
            bus.chooser().select(Lpt1Address, h.selection);
    }
    const PortChoice &choice() { return *bus.chooser().choice(Lpt1Address); }
    QString status() { return QString::fromStdString(portStatusLine(choice(), ActionWords::window())); }

    TestBus bus;
    std::vector<PortChoice> told;
};

// What one register write puts on the parallel port (SPI, one chip).
std::vector<uint8_t> registerWriteBytes()
{
    TestBus simulated;
    PortRecorder rec(simulated);
    simulated.WriteDriverRegister("00100000", "01010011", 1, false);
    return rec.values();
}

// What the device of `h` takes for that register write.
std::vector<uint8_t> takenFor(const Hardware &h) { return h.takes.empty() ? registerWriteBytes() : h.takes; }

void addHardwareRows(bool (*applies)(const Hardware &) = nullptr)
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < hardware().size(); ++i)
        if (!applies || applies(hardware()[i]))
            QTest::newRow(hardware()[i].name) << int(i);
}

void verifyWords(const QString &text, const QStringList &words)
{
    for (const QString &w : words)
        QVERIFY2(text.contains(w), qPrintable(text));
}

} // namespace

class TestBackendContract : public QObject
{
    Q_OBJECT

    const Hardware &current()
    {
        QFETCH(int, index);
        const Hardware &h = hardware()[size_t(index)];
        h.reset();
        return h;
    }

private slots:
    void initTestCase()
    {
        g_kernelPorts = std::make_unique<FakeKernelPorts>(QStringList{"parport0=888\t1912"});
        g_usbDevices = std::make_unique<FakeUsbDevices>(QStringList{"1-2=6014:0900:FT1ABC:Single RS232-HS:"});
        g_busTree = std::make_unique<FakeBusTree>();
        g_busTree->addSpi("spidev0.0");
        g_busTree->addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
    }
    void cleanupTestCase()
    {
        g_kernelPorts.reset();
        g_usbDevices.reset();
        g_busTree.reset();
    }

    // Chosen (or found, for the parallel port), it serves the address: the device takes exactly
    // the parallel port's bytes (or the frame they describe), and the taps (virtual chips, trace)
    // see the port's bytes.
    void servesWithTheParallelPortsBytes_data() { addHardwareRows(); }
    void servesWithTheParallelPortsBytes()
    {
        const Hardware &h = current();
        const std::vector<uint8_t> expected = registerWriteBytes();
        Rig rig(h);
        PortRecorder rec(rig.bus);
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rig.choice().failure(), PortFailure::None);
        QVERIFY(rig.choice().real());
        QCOMPARE(rig.choice().backendName, h.backendName);
        QCOMPARE(rig.status(), QString::fromStdString("Port 0x378: " + h.backendName + "."));
        QCOMPARE(h.received(), takenFor(h));
        QCOMPARE(rec.values(), expected);
        QVERIFY(rig.told.empty());
    }

    // Whatever the backend holds back inside a burst (nested or not) reaches the device whole and in
    // order by the end of the outermost one; a write outside any burst goes at once. (For the
    // backends that take the port's bytes; the framed base's own tests hold the same of frames.)
    void burstsArriveWholeAndInOrder_data()
    {
        addHardwareRows([](const Hardware &h) { return h.takes.empty(); });
    }
    void burstsArriveWholeAndInOrder()
    {
        const Hardware &h = current();
        Rig rig(h);
        PortAccess &access = rig.bus.access();
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 2);
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 0);
        access.writeData(Lpt1Address, 1);
        access.endBurst(Lpt1Address);
        access.writeData(Lpt1Address, 2);
        access.endBurst(Lpt1Address);
        QCOMPARE(h.received(), (std::vector<uint8_t>{2, 0, 1, 2}));
        access.writeData(Lpt1Address, 3);
        QCOMPARE(h.received(), (std::vector<uint8_t>{2, 0, 1, 2, 3}));
        QVERIFY(rig.choice().real());
    }

    // BLINK is read from the hardware as a level; the status word around it is the design's, the
    // same from every backend, so the panel's BlinkMask test works on each.
    void blinkIsALevelInTheStatusWord_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("high");
        for (size_t i = 0; i < hardware().size(); ++i) {
            QTest::addRow("%s, BLINK high", hardware()[i].name) << int(i) << true;
            QTest::addRow("%s, BLINK low", hardware()[i].name) << int(i) << false;
        }
    }
    void blinkIsALevelInTheStatusWord()
    {
        QFETCH(bool, high);
        const Hardware &h = current();
        Rig rig(h);
        h.setBlink(high);
        QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(high ? 0x0478 : 0x0438));
        h.setBlink(!high);
        QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(high ? 0x0438 : 0x0478));
        QVERIFY(rig.choice().real());
    }

    // The device goes in the middle of a burst: told once, as lost, in its own words; the rest of
    // the burst and what follows go to the simulated port and every write still reaches the taps.
    // Plugged in again, Try again brings it back.
    void unpluggedMidBurstThenTriedAgain_data()
    {
        addHardwareRows([](const Hardware &h) { return bool(h.unplug); });
    }
    void unpluggedMidBurstThenTriedAgain()
    {
        const Hardware &h = current();
        Rig rig(h);
        PortAccess &access = rig.bus.access();
        PortRecorder rec(rig.bus);
        access.beginBurst(Lpt1Address);
        access.writeData(Lpt1Address, 2);
        h.unplug(true);
        access.writeData(Lpt1Address, 0);
        access.writeData(Lpt1Address, 1);
        access.endBurst(Lpt1Address);
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rec.values().size(), size_t(3 + 35));
        QCOMPARE(rig.told.size(), size_t(1));
        QCOMPARE(rig.told[0].failure(), PortFailure::Lost);
        QCOMPARE(rig.told[0].fault.remedy, PortRemedy::Reconnect);
        QCOMPARE(rig.choice().factoryId, std::string(SimulatedPort::Id));
        QVERIFY(h.received().size() <= 1); // nothing after the loss
        const QString status = rig.status();
        QVERIFY2(status.startsWith("Port 0x378: simulated — "), qPrintable(status));
        verifyWords(status, h.lostWords + QStringList{"Writes to 0x378 now go to the simulated port."});
        QCOMPARE(rig.bus.DlPortReadPortUshort(Lpt1Address + 1), uint16_t(0x0478)); // the simulated BLINK

        h.unplug(false);
        h.reset();
        QVERIFY(rig.bus.chooser().retryIfFailed(Lpt1Address));
        QCOMPARE(rig.choice().backendName, h.backendName);
        QCOMPARE(rig.status(), QString::fromStdString("Port 0x378: tried again, now served by " + h.backendName + "."));
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(h.received(), takenFor(h));
        QCOMPARE(rig.told.size(), size_t(1));
    }

    // Refused — held by another driver or program, or closed to this user: told once, in its own
    // words, with what to do; the simulated port takes the writes and the device gets none. Put
    // right, Try again serves.
    void refusedIsToldOnceThenTriedAgain_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("held"); // else forbidden
        for (size_t i = 0; i < hardware().size(); ++i) {
            if (hardware()[i].holdElsewhere)
                QTest::addRow("%s, busy", hardware()[i].name) << int(i) << true;
            QTest::addRow("%s, permission denied", hardware()[i].name) << int(i) << false;
        }
    }
    void refusedIsToldOnceThenTriedAgain()
    {
        QFETCH(bool, held);
        const Hardware &h = current();
        const std::function<void(bool)> &refuse = held ? h.holdElsewhere : h.forbid;
        refuse(true);
        Rig rig(h);
        PortRecorder rec(rig.bus);
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(rec.writes.size(), size_t(70));
        QVERIFY(h.received().empty());
        QCOMPARE(rig.told.size(), size_t(1));
        QCOMPARE(rig.told[0].failure(), held ? PortFailure::Busy : h.forbiddenKind);
        QCOMPARE(rig.told[0].fault.remedy, held ? PortRemedy::FreeDevice : PortRemedy::SystemSetup);
        QCOMPARE(rig.choice().factoryId, std::string(SimulatedPort::Id));
        verifyWords(rig.status(),
                    (held ? h.busyWords : h.forbiddenWords) + QStringList{"now go to the simulated port"});

        refuse(false);
        QVERIFY(rig.bus.chooser().retryIfFailed(Lpt1Address));
        QCOMPARE(rig.choice().failure(), PortFailure::None);
        rig.bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(h.received(), takenFor(h));
    }
};

int runBackendContractTests(int argc, char **argv)
{
    TestBackendContract tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_backend_contract.moc"
