// Direct port I/O over fake processor port instructions: when it serves, why not (no I/O ports, no access in this kernel, no privilege, nothing there), and what it gives back.
#include "core/ports/direct_io_backend.h"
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
            << true << EPERM << true << "direct I/O at 0x378: Operation not permitted (needs the I/O privilege).";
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
        bus.access().backendFor(Lpt1Address);
        const PortChoice &choice = *bus.access().choice(Lpt1Address);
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
        bus.access().select(Lpt2Address, {SimulatedPort::Id, {}});
        QVERIFY(fakePortIo().granted.empty());
    }

    // A chooser offers the two legacy addresses without touching them, and none where the
    // processor has no I/O ports.
    void candidates_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("x86") << true << QStringList{"0x378", "0x278"};
        QTest::newRow("no I/O ports") << false << QStringList{};
    }
    void candidates()
    {
        QFETCH(bool, available);
        QFETCH(QStringList, ids);
        fakePortIo().available = available;
        DirectIoFactory factory(fakePortIoCalls());
        QStringList got;
        for (const PortCandidate &c : factory.candidates())
            got << QString::fromStdString(c.id);
        QCOMPARE(got, ids);
        QCOMPARE(fakePortIo().ioperms, 0);
    }
};

int runDirectIoTests(int argc, char **argv)
{
    TestDirectIo tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_direct_io.moc"
