// The Virtual Bench's BLINK: the virtual chips' level and phase, and a real port's BLINK input beside it, each named.
#include "bench_suite.h"

#include "core/ports/linux_buses/backend.h"
#include "core/ports/port_access.h"
#include "support/fake_linux_buses.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/wrapped_label.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/blink_readings.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(std::function<std::shared_ptr<void>(FreshBus &)>)

namespace
{
// The phases as the bench writes them: each on one line however the text wraps.
const QString kHigh = QStringLiteral("High\u00A0-\u00A0Phase\u00A00");
const QString kLow = QStringLiteral("Low\u00A0-\u00A0Phase\u00A01");
} // namespace

class TestBlinkReadings : public BenchSuite
{
    Q_OBJECT

private slots:
    void blinkLevelAndPhase()
    {
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.blink->lblBlink->text(), QString("BLINK line: " + kHigh));
        writeDemonstration(bus(), true, 2);
        f.advanceMs(600);
        bench.refresh();
        QCOMPARE(bench.blink->lblBlink->text(), QString("BLINK line: " + kLow));
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, 0); // what the panel's monitor reads
    }

    // Where a real port serves, its BLINK input and the virtual chips' BLINK are two readings that
    // may differ: each is shown, named by its source. With the simulated port there is one; with a
    // real port that has no BLINK input (the Linux buses without a BLINK line) the panel reads the
    // virtual chips' BLINK, and the bench shows that one reading, named so, never a port level
    // nothing read.
    void blinkOfThePortAndOfTheVirtualChips_data()
    {
        // Serves LPT1 with a real port; what it returns keeps the fakes' files while the test runs.
        QTest::addColumn<std::function<std::shared_ptr<void>(FreshBus &)>>("serve");
        QTest::addColumn<int>("panelReads"); // BLINK (status bit 6) as the panel's monitor reads it
        QTest::addColumn<QString>("blink");
        QTest::addColumn<QString>("portBlink"); // empty: not shown
        QTest::newRow("a parallel port, its BLINK input held high")
            << std::function<std::shared_ptr<void>(FreshBus &)>([](FreshBus &bus) {
                   auto ports = std::make_shared<FakePorts>(true);
                   bus.renew(ports->backends());
                   fakePpdev().status = 0x78;
                   return ports;
               })
            << 0x40 << "The virtual chips' BLINK: " + kLow << "The port's BLINK input (what the panel shows): " + kHigh;
        QTest::newRow("the Linux buses without a BLINK line")
            << std::function<std::shared_ptr<void>(FreshBus &)>([](FreshBus &bus) {
                   auto tree = std::make_shared<FakeBusTree>();
                   tree->addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
                   fakeLinuxBuses() = {};
                   fakeLinuxBuses().i2c["/dev/i2c-1"] = {};
                   bus.renew(fakeLinuxBusBackends(*tree));
                   bus().chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                                        "spi=none;i2c=/dev/i2c-1;blink=none"});
                   return tree;
               })
            << 0 << "The virtual chips' BLINK (what the panel shows; the port has no BLINK input): " + kLow
            << QString();
    }

    void blinkOfThePortAndOfTheVirtualChips()
    {
        QFETCH(std::function<std::shared_ptr<void>(FreshBus &)>, serve);
        QFETCH(int, panelReads);
        QFETCH(QString, blink);
        QFETCH(QString, portBlink);
        const std::shared_ptr<void> fakes = serve(bus);
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        writeDemonstration(bus(), true, 2);
        f.advanceMs(600);
        QVERIFY(bus().chooser().choice(Lpt1Address) && bus().chooser().choice(Lpt1Address)->real());
        QCOMPARE(bus().DlPortReadPortUshort(889) & 0x40, panelReads);
        bench.refresh();
        QCOMPARE(bench.blink->lblBlink->text(), blink);
        QCOMPARE(bench.blink->lblPortBlink->isVisible(), !portBlink.isEmpty());
        if (!portBlink.isEmpty())
            QCOMPARE(bench.blink->lblPortBlink->text(), portBlink);
    }

    // On the simulated port the panel shows the virtual chips' BLINK as the board changes it, with
    // no timer of its own running; where a port has a BLINK input the panel reads it every 10 ms,
    // until that port is lost and the virtual chips' BLINK stands in again.
    void panelPollsOnlyAPortsOwnBlinkInput()
    {
        {
            startProgram();
            programBoard().board.clock().useMonotonic(); // phases turn in real time
            QVERIFY(!m_panel->blinkPolled());
            QVERIFY(!m_panel->blinkPollTimer().isActive());
            QCOMPARE(m_panel->lblBlinkPhase->text(), QString("High - Phase 0"));
            setChips(bus(), true, 2);
            writeRegister(bus(), true, 1, Reg::Configuration.address,
                          ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink | ConfigBit::BlinkReset, true);
            QTRY_COMPARE(m_panel->lblBlinkPhase->text(), QString("Low - Phase 1"));
            QTRY_COMPARE(m_panel->lblBlinkPhase->text(), QString("High - Phase 0"));
            QVERIFY(!m_panel->blinkPollTimer().isActive());
            closeProgram();
        }
        FakePorts ports(true);
        bus.renew(ports.backends());
        startProgram();
        QVERIFY(m_panel->blinkPolled());
        QVERIFY(m_panel->blinkPollTimer().isActive());
        QVERIFY(m_panel->blinkPollTimer().interval() <= 10);
        const int reads = fakePpdev().statusReads;
        QTRY_VERIFY(fakePpdev().statusReads > reads + 2); // read on its own, nothing else happening
        fakePpdev().writeErrno = ENODEV; // the port lost
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        QTRY_VERIFY(!m_panel->blinkPollTimer().isActive());
        QVERIFY(!m_panel->blinkPolled());
    }

    // However narrow the window, a phase is read on one line: "Low - Phase 1", never "Low -" at
    // the end of one line and "Phase 1" at the start of the next.
    void phaseStaysOnOneLine()
    {
        FakeBusTree tree;
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        fakeLinuxBuses().i2c["/dev-fake/i2c-1"] = {};
        bus.renew(fakeLinuxBusBackends(tree)); // the longest source the bench names
        bus().chooser().select(
            Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, "spi=none;i2c=/dev-fake/i2c-1;blink=none"});
        VirtualBoardFixture f(bus());
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        writeDemonstration(bus(), true, 2);
        f.advanceMs(600);
        bench.refresh();
        auto *label = qobject_cast<WrappedLabel *>(bench.blink->lblBlink);
        const auto plain = [](QString text) { return text.replace(QChar::Nbsp, ' '); };
        QVERIFY(label && plain(label->text()).endsWith("Low - Phase 1"));
        for (int width = 120; width <= 700; ++width) {
            label->resize(width, label->heightForWidth(width));
            const QStringList lines = label->shownLines();
            const QStringList withPhase = lines.filter("Phase");
            QVERIFY2(withPhase.size() == 1 && plain(withPhase.first()).contains("Low - Phase 1"),
                     qPrintable(QString("%1 px: %2").arg(width).arg(lines.join(" | "))));
        }
    }
};

int runBlinkReadingsTests(int argc, char **argv)
{
    TestBlinkReadings tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_blink_readings.moc"
