// The ppdev backend over fake device calls: which device serves an address, why one cannot, and the devices a chooser offers.
#include "core/ports/ppdev/backend.h"
#include "support/fake_ppdev.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace
{
// Why the choice for `base` fell back to the simulated port, as the window says it.
QString failureText(const PortChoice &choice)
{
    return QString::fromStdString(portFailureMessage(choice, ActionWords::window()));
}
} // namespace

class TestPpdev : public QObject
{
    Q_OBJECT

private slots:
    void init() { fakePpdev() = {}; }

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
        TestBus ports(fakePpdevBackends(proc.root(), dev.path().toStdString()));
        ports.chooser().backendFor(base);
        const PortChoice *choice = ports.chooser().choice(base);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->backendName), "ppdev " + dev.path() + "/" + device);
        QCOMPARE(QString::fromStdString(fakePpdev().openedPath), dev.path() + "/" + device);
        QCOMPARE(choice->failure(), PortFailure::None);
    }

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
        QTest::newRow("held by lp") << true << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::Busy)
                                    << "modprobe -r lp";
        QTest::newRow("held by another program")
            << true << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::Busy) << "another driver or program";
        QTest::newRow("no port behind node")
            << false << 0 << (unsigned long)PPCLAIM << ENXIO << int(PortFailure::NoPort) << "no parallel port";
        QTest::newRow("not a port") << true << 0 << (unsigned long)PPEXCL << ENOTTY << int(PortFailure::NotAPort)
                                    << "not a parallel port";
    }

    // Why a port found cannot serve, in the words of this driver: the kind decides whether
    // another backend may try, the words say what to do (the port layer's part, told once and the
    // simulated port taking over, is the backend contract's).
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
        TestBus ports(fakePpdevBackends(proc.root(), "/nonexistent-dev"));
        ports.chooser().backendFor(Lpt1Address);
        const PortChoice &choice = *ports.chooser().choice(Lpt1Address);
        QCOMPARE(int(choice.failure()), failure);
        QCOMPARE(QString::fromStdString(choice.backendName), QString("simulated"));
        const QString message = failureText(choice);
        QVERIFY2(message.startsWith("/nonexistent-dev/parport0: "), qPrintable(message));
        QVERIFY2(message.contains(remedy, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(message.contains("0x378") && message.contains("simulated port"), qPrintable(message));
    }

    // The ppdev devices a chooser would offer: every port the kernel lists, with its address, and
    // every device node; a picked one serves the address it is picked for.
    void ppdevCandidatesAndAPickedDevice()
    {
        QTemporaryDir dev;
        for (const char *node : {"parport0", "parport2", "parportx", "lp0"}) {
            QFile f(dev.path() + "/" + node);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakeKernelPorts proc({"parport0=888\t1912", "parport1=632\t-1"});
        TestBus ports(fakePpdevBackends(proc.root(), dev.path().toStdString()));
        QStringList got;
        for (const PortCandidate &c : ports.chooser().factories().front()->candidates(Lpt1Address)) {
            QVERIFY(!c.refusal.failed());
            got << QString::fromStdString(c.device).remove(dev.path()) + ": "
                       + QString::fromStdString(c.label).remove(dev.path()) + ", " + QString::fromStdString(c.detail);
        }
        // Each listed as what it is, the panel's address named; a device the kernel lists no port
        // for says that it serves only with a port behind it.
        QCOMPARE(got, (QStringList{"/parport0: Parallel port parport0 (/parport0), parallel port at 0x378 (LPT1)",
                                   "/parport1: Parallel port parport1 (/parport1), parallel port at 0x278 (LPT2)",
                                   "/parport2: Parallel port parport2 (/parport2), a ppdev device the kernel lists "
                                   "no parallel port for; it serves only if a port is behind it"}));

        const PortSelection picked{"ppdev", dev.path().toStdString() + "/parport2"};
        ports.chooser().select(888, picked);
        QCOMPARE(ports.chooser().selection(888), picked);
        QCOMPARE(QString::fromStdString(fakePpdev().openedPath), dev.path() + "/parport2");
        QCOMPARE(QString::fromStdString(ports.chooser().choice(888)->backendName), "ppdev " + dev.path() + "/parport2");
        QCOMPARE(ports.chooser().choice(888)->attempts, 1); // a new selection is a first try
    }

    // A device chosen earlier that is not there now is told as what was checked and found: the
    // device, and the ports the kernel lists — not a port the kernel has without a ppdev device,
    // where it has none.
    void savedDeviceNotThere_data()
    {
        QTest::addColumn<QStringList>("procEntries");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parallel port at all")
            << QStringList{} << int(PortFailure::NoPort)
            << "/dev/parport3: cannot be opened (no such file or directory), and the kernel lists no parallel port "
               "on this computer — if one is fitted, load the ppdev module (sudo modprobe ppdev) and press Try "
               "again; otherwise choose other hardware with the Hardware… button.";
        QTest::newRow("other ports listed")
            << QStringList{"parport0=888\t1912", "parport1=632\t-1"} << int(PortFailure::NoPort)
            << "/dev/parport3: cannot be opened (no such file or directory); the kernel lists parport0 at 0x378, "
               "parport1 at 0x278 — choose one of those with the Hardware… button.";
        QTest::newRow("its port listed, no ppdev device")
            << QStringList{"parport3=956\t-1"} << int(PortFailure::NoDriver)
            << "/dev/parport3: the kernel has a parallel port at 0x3BC but no ppdev device for it — load the ppdev "
               "module: sudo modprobe ppdev.";
    }
    void savedDeviceNotThere()
    {
        QFETCH(QStringList, procEntries);
        QFETCH(int, failure);
        QFETCH(QString, expected);
        FakeKernelPorts proc(procEntries);
        fakePpdev().openErrno = ENOENT;
        TestBus ports(fakePpdevBackends(proc.root(), "/dev"));
        ports.chooser().select(Lpt1Address, {"ppdev", "/dev/parport3"});
        const PortChoice &choice = *ports.chooser().choice(Lpt1Address);
        QCOMPARE(int(choice.failure()), failure);
        QCOMPARE(QString::fromStdString(portFaultText(choice.fault, ActionWords::window())), expected);
    }

    void realPortWhenNamed()
    {
        const QByteArray device = qgetenv("KLD_TEST_PARPORT");
        if (device.isEmpty())
            QSKIP("set KLD_TEST_PARPORT=/dev/parportN to test a real port");
        PpdevBackend::OpenResult opened = PpdevBackend::open(device.toStdString(), linuxDeviceCalls());
        QVERIFY2(opened.backend, opened.step);
        opened.backend->writeData(2);
        QVERIFY(opened.backend->healthy());
        opened.backend->readBlink();
        QVERIFY(opened.backend->healthy());
    }
};

int runPpdevTests(int argc, char **argv)
{
    TestPpdev tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_ppdev.moc"
