// The program's own backend list over the fakes: what its order gives (ppdev before direct I/O; an adapter, a GPIO chip or a Linux bus never opened unless chosen), and a backend left out where its seam has no real side in this build.
#include "core/ports/backend_list.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_systems.h"
#include "support/fake_usb_adapter.h"
#include "support/test_bus.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

class TestBackendList : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetFakeSystems(); }

    // The automatic choice asks ppdev first; direct I/O only where ppdev found nothing to use (a
    // port held or closed to this user is never reached behind its owner's back); the USB adapters,
    // GPIO chips and the kernel's SPI and I²C buses, present and free, are never opened; and
    // without a port the simulated one serves, told with ppdev's reason, the most specific.
    void theOrderDecides_data()
    {
        QTest::addColumn<bool>("kernelListsPort");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<int>("claimErrno");
        QTest::addColumn<bool>("ioPortAnswers");
        QTest::addColumn<QString>("servedBy");
        QTest::addColumn<bool>("directIoAsked");
        QTest::newRow("ppdev serves: direct I/O is not asked") << true << 0 << 0 << true << "ppdev" << false;
        QTest::newRow("no ppdev device: direct I/O serves") << false << ENOENT << 0 << true << "direct-io" << true;
        QTest::newRow("the port held: direct I/O may not take it")
            << true << 0 << EBUSY << true << "simulated" << false;
        QTest::newRow("the port closed to this user: direct I/O may not take it")
            << true << EACCES << 0 << true << "simulated" << false;
        QTest::newRow("no port anywhere: the simulated port") << false << ENOENT << 0 << false << "simulated" << true;
    }
    void theOrderDecides()
    {
        QFETCH(bool, kernelListsPort);
        QFETCH(int, openErrno);
        QFETCH(int, claimErrno);
        QFETCH(bool, ioPortAnswers);
        QFETCH(QString, servedBy);
        QFETCH(bool, directIoAsked);
        FakeKernelPorts proc(kernelListsPort ? QStringList{"parport0=888\t1912"} : QStringList{});
        QTemporaryDir dev;
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio"});
        FakeGpioChip &chip = addFakeGpioChip(0);
        FakeBusTree buses;
        buses.addSpi("spidev0.0");
        buses.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        FakeSpiDevice &spi = fakeLinuxBuses().spi["/dev/spidev0.0"];
        FakeI2cBus &i2c = fakeLinuxBuses().i2c["/dev/i2c-1"];
        fakePpdev().openErrno = openErrno;
        fakePpdev().failRequest = claimErrno ? PPCLAIM : 0;
        fakePpdev().failErrno = claimErrno;
        if (ioPortAnswers)
            addFakeIoPort(0x378);

        TestBus bus(
            standardPortBackends(fakePortSystems(proc.root(), dev.path().toStdString(), usb.root(), buses.trees())));
        QVERIFY(fakePpdev().openedPath.empty()); // making the list touches no hardware
        QCOMPARE(fakePortIo().ioperms, 0);
        bus.WriteDriverRegister("00100000", "01010011", 1, false);
        const PortChoice *choice = bus.chooser().choice(Lpt1Address);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->factoryId), servedBy);
        QCOMPARE(fakePortIo().ioperms > 0, directIoAsked);
        QCOMPARE(fakeUsb().opened, 0);
        QVERIFY(!chip.held);
        if (servedBy == "simulated")
            QCOMPARE(choice->fault.device, dev.path().toStdString() + "/parport0"); // ppdev's reason
        bus.chooser().retry(Lpt2Address);
        QCOMPARE(fakeUsb().opened, 0);
        QVERIFY(!chip.held);
        QVERIFY(!spi.open && !i2c.open);
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
    }

    // A build without an external library has no real side for its seam: the backends on it are
    // not in the list (a choice of theirs is an unknown backend), and the Linux buses, whose BLINK
    // line is on a GPIO chip, stay with no chip to read it on.
    void aBackendWithoutItsSeamIsNotListed_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("gpio");
        QTest::addColumn<QStringList>("leftOut");
        QTest::newRow("every seam") << true << true << QStringList{};
        QTest::newRow("no libftdi1") << false << true << QStringList{UsbBitBangFactory::Id};
        QTest::newRow("no libgpiod") << true << false << QStringList{GpioLinesFactory::Id};
        QTest::newRow("neither") << false << false << QStringList{UsbBitBangFactory::Id, GpioLinesFactory::Id};
    }
    void aBackendWithoutItsSeamIsNotListed()
    {
        QFETCH(bool, usb);
        QFETCH(bool, gpio);
        QFETCH(QStringList, leftOut);
        FakeKernelPorts proc(QStringList{});
        QTemporaryDir dev;
        FakeUsbDevices devices({"1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio"});
        addFakeGpioChip(0);
        PortSystems systems = fakePortSystems(proc.root(), dev.path().toStdString(), devices.root());
        const auto idsOf = [](const PortBackendFactories &factories) {
            QStringList ids;
            for (const auto &factory : factories)
                ids << QString::fromStdString(factory->id());
            return ids;
        };
        QStringList listed = idsOf(standardPortBackends(systems));
        QVERIFY(listed.contains(UsbBitBangFactory::Id) && listed.contains(GpioLinesFactory::Id));
        for (const QString &id : leftOut)
            listed.removeAll(id);
        if (!usb)
            systems.usb = nullptr;
        if (!gpio)
            systems.gpio = nullptr;
        TestBus bus(standardPortBackends(systems));
        QCOMPARE(idsOf(bus.chooser().factories()), listed); // the others as they were, in order
        if (!usb) {
            QCOMPARE(bus.chooser().refusal(Lpt1Address, {UsbBitBangFactory::Id, "FT1ABC/A", {}}).problem,
                     PortProblem::UnknownBackend);
        }
        const auto *linuxBuses = dynamic_cast<const LinuxBusFactory *>(bus.chooser().factory(LinuxBusFactory::Id));
        QVERIFY(linuxBuses);
        QCOMPARE(linuxBuses->gpio().chipPaths().size(), size_t(gpio ? 1 : 0));
    }
};

int runBackendListTests(int argc, char **argv)
{
    TestBackendList tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_backend_list.moc"
