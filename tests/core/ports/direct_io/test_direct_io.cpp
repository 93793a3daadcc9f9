// Direct port I/O over fake processor port instructions: when it serves, why not (no I/O ports, no access in this kernel, no privilege, nothing there), and what it gives back.
#include "core/ports/direct_io/backend.h"
#include "support/fake_port_io.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>

namespace
{
PortBackendFactories directIoOnly()
{
    PortBackendFactories list;
    list.push_back(std::make_unique<DirectIoFactory>(fakePortIoCalls()));
    return list;
}
} // namespace

class TestDirectIo : public QObject
{
    Q_OBJECT

private slots:
    void init() { fakePortIo() = {}; }

    void outcomes_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("iopermErrno");
        QTest::addColumn<bool>("portAnswers");
        QTest::addColumn<QString>("expected"); // empty: it serves
        QTest::newRow("a port answers") << true << 0 << true << "";
        QTest::newRow("no I/O ports on this processor")
            << false << 0 << true << "direct I/O: this processor has no I/O ports.";
        QTest::newRow("this kernel offers no I/O port access")
            << true << ENOSYS << true << "direct I/O at 0x378: this kernel offers no I/O port access.";
        QTest::newRow("without the privilege")
            << true << EPERM << true << "direct I/O at 0x378: operation not permitted (needs the I/O privilege).";
        QTest::newRow("nothing answers") << true << 0 << false << "direct I/O: nothing answers at 0x378.";
    }
    void outcomes()
    {
        QFETCH(bool, available);
        QFETCH(int, iopermErrno);
        QFETCH(bool, portAnswers);
        QFETCH(QString, expected);
        fakePortIo().available = available;
        fakePortIo().iopermErrno = iopermErrno;
        if (portAnswers)
            addFakeIoPort(0x378);
        TestBus bus(directIoOnly());
        bus.chooser().backendFor(Lpt1Address);
        const PortChoice &choice = *bus.chooser().choice(Lpt1Address);
        QCOMPARE(QString::fromStdString(portFaultText(choice.fault, ActionWords::window())), expected);
        QCOMPARE(choice.real(), expected.isEmpty());
        // Any failure lets a later backend try: direct I/O only ever tries what is left.
        QVERIFY(!choice.fault.failed() || lettingOthersTry(choice.failure()));
        // Access is held only while it serves.
        QCOMPARE(fakePortIo().granted.size(), size_t(expected.isEmpty() ? 1 : 0));
    }

    // Serving, it writes the data register and reads BLINK from the status register above it;
    // replaced, it gives the access back.
    void writesReadsAndGivesBack()
    {
        addFakeIoPort(0x278, 0x38);
        TestBus bus(directIoOnly());
        bus.state().PortAddress = Lpt2Address;
        bus.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(fakePortIo().written.size(), size_t(35));
        QCOMPARE(bus.DlPortReadPortUshort(Lpt2Address + 1) & 0x40, 0);
        QCOMPARE(fakePortIo().granted, std::vector<unsigned long>{0x278});
        bus.chooser().select(Lpt2Address, {SimulatedPort::Id, {}});
        QVERIFY(fakePortIo().granted.empty());
    }

    // A chooser is offered direct I/O only for the address it chooses for, and only where it
    // could serve there: I/O ports, the privilege, and a port answering at that address. Asking
    // leaves no access held.
    void candidates_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("iopermErrno");
        QTest::addColumn<int>("base");
        QTest::addColumn<QStringList>("devices");
        QTest::newRow("LPT1, a port answers") << true << 0 << int(Lpt1Address) << QStringList{"0x378"};
        QTest::newRow("LPT2, nothing answers") << true << 0 << int(Lpt2Address) << QStringList{};
        QTest::newRow("no privilege") << true << EPERM << int(Lpt1Address) << QStringList{};
        QTest::newRow("no I/O ports") << false << 0 << int(Lpt1Address) << QStringList{};
        QTest::newRow("not a parallel port's address") << true << 0 << 0x80 << QStringList{};
    }
    void candidates()
    {
        QFETCH(bool, available);
        QFETCH(int, iopermErrno);
        QFETCH(int, base);
        QFETCH(QStringList, devices);
        addFakeIoPort(0x378);
        addFakeIoPort(0x80);
        fakePortIo().available = available;
        fakePortIo().iopermErrno = iopermErrno;
        DirectIoFactory factory(fakePortIoCalls());
        QStringList got;
        for (const PortCandidate &c : factory.candidates(base))
            got << QString::fromStdString(c.device);
        QCOMPARE(got, devices);
        QVERIFY(fakePortIo().granted.empty());
    }
};

int runDirectIoTests(int argc, char **argv)
{
    TestDirectIo tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_direct_io.moc"
