// The Virtual Bench's port status strip: the status line's reason and remedy, Try again, and the hardware chooser it opens.
#include "bench_suite.h"

#include "core/ports/linux_buses/backend.h"
#include "core/ports/port_access.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_linux_buses.h"
#include "support/fake_usb_adapter.h"
#include "support/gui_helpers.h"
#include "support/recording_port.h"
#include "support/virtual_board_fixture.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/hardware/usb_pin_table.h"
#include "ui/panel/form_main.h"
#include "ui/virtual_bench/port_status_strip.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>

class TestPortStatus : public BenchSuite
{
    Q_OBJECT

private slots:
    // A port refused at start (busy) is tried again by "Try again" and the status line says how
    // it went; refused once more, it says it is still failing, and the next try serves it.
    void busyPortServedAfterTryAgain_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::newRow("mended before the first try again") << 1;
        QTest::newRow("still busy at the first try again") << 2;
    }

    void busyPortServedAfterTryAgain()
    {
        QFETCH(int, refusals);
        RecordingPorts recording;
        recording.refusalsLeft = refusals;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        bus.renew(std::move(list));
        VirtualBench &bench = startProgram();
        VirtualBoardFixture &f = programBoard();
        QVERIFY(bench.isVisible()); // no real port: the bench tells
        QString status = bench.portStatus->lblPortStatus->text();
        QVERIFY2(
            status.contains(
                "Port 0x378: simulated — recording port: in use by another program — close it, then press Try again.")
                && status.contains("simulated port"),
            qPrintable(status));
        QVERIFY(bench.portStatus->cmdTryAgain->isEnabled());
        QTest::mouseClick(bench.portStatus->cmdTryAgain, Qt::LeftButton);
        status = bench.portStatus->lblPortStatus->text();
        if (refusals > 1) {
            QVERIFY2(status.contains("tried again, still failing: recording port: in use by another program"),
                     qPrintable(status));
            QVERIFY(bench.portStatus->cmdTryAgain->isEnabled());
            QTest::mouseClick(bench.portStatus->cmdTryAgain, Qt::LeftButton);
            status = bench.portStatus->lblPortStatus->text();
        }
        QCOMPARE(status, QString("Port 0x378: tried again, now served by recording port."));
        QVERIFY(!bench.portStatus->cmdTryAgain->isEnabled());
        QCOMPARE(int(recording.probed.size()), refusals + 1);
        // The panel's writes now reach that port, and the board as before.
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QCOMPARE(recording.log.size(), size_t(35 + 2));
        QCOMPARE(f.board.chainLatches(), uint64_t(1));
    }

    // A port lost while in use is told once (the bench opens) and the writes go on to the
    // simulated port; picking LPT1 again (already selected) tries it again.
    void lostPortRetriedFromThePortOption()
    {
        RecordingPorts recording;
        PortBackendFactories list;
        list.push_back(recordingBackend(recording));
        bus.renew(std::move(list));
        int told = 0;
        bus().chooser().addFailureListener([&](const PortChoice &) { ++told; });
        VirtualBench &bench = startProgram();
        VirtualBoardFixture &f = programBoard();
        QVERIFY(!bench.isVisible()); // a real port serves
        QCOMPARE(told, 0);

        recording.writesFail = true; // unplugged
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QTest::mouseClick(m_panel->cmdDigit1P0, Qt::LeftButton);
        QCOMPARE(told, 1);
        QTRY_VERIFY(bench.isVisible());
        QCOMPARE(f.board.chainLatches(), uint64_t(2)); // nothing lost on the way
        bench.refresh();
        QString status = bench.portStatus->lblPortStatus->text();
        QVERIFY2(
            status.contains(
                "recording port: stopped answering (unplugged) — was it unplugged? Plug it in and press Try again.")
                && status.contains("simulated port"),
            qPrintable(status));

        recording.writesFail = false; // plugged in again
        QVERIFY(m_panel->optLPT1->isChecked());
        QTest::mouseClick(m_panel->optLPT1, Qt::LeftButton); // the option already selected
        QCOMPARE(recording.probed, (std::vector<int32_t>{888, 888}));
        QCOMPARE(bench.portStatus->lblPortStatus->text(),
                 QString("Port 0x378: tried again, now served by recording port."));
        // LPT2 has not been used: nothing to try there; back on LPT1, the port is served.
        QTest::mouseClick(m_panel->optLPT2, Qt::LeftButton);
        QCOMPARE(bus().state().PortAddress, Lpt2Address);
        QTest::mouseClick(m_panel->optLPT1, Qt::LeftButton);
        QCOMPARE(bus().state().PortAddress, Lpt1Address);
        QCOMPARE(recording.probed.size(), size_t(2));
        const size_t before = recording.log.size();
        QTest::mouseClick(m_panel->cmdDigit0P0, Qt::LeftButton);
        QCOMPARE(recording.log.size(), before + 37);
        QCOMPARE(told, 1);
    }

    // An SPI device refused beside an I²C bus that serves: the bench opens at start and tells it
    // for the KLD7140 under the bus that serves, in the words for its node (root's alone: the udev
    // rule and the spi group), with Try again; once mended, Try again serves both and the telling
    // is gone.
    void aBusNotServingBesideOneThatDoes()
    {
        FakeBusTree tree;
        tree.addSpi("spidev0.0");
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        FakeSpiDevice &spi = fakeLinuxBuses().spi["/dev/spidev0.0"];
        spi.openErrno = EACCES;
        spi.node = {true, "root", "root", 0600};
        fakeLinuxBuses().i2c["/dev/i2c-1"];
        bus.renew(fakeLinuxBusBackends(tree));
        bus().chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                             "spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=none"});
        VirtualBench &bench = startProgram();
        QTRY_VERIFY(bench.isVisible());
        bench.refresh();
        const QString status = bench.portStatus->lblPortStatus->text();
        QVERIFY2(status.contains("\nKLD7140 (SPI) writes reach the virtual chips only. /dev/spidev0.0: permission "
                                 "denied — only its owner may open it (root:root 0600). Install the bench's udev rule "
                                 "70-kld-testbench-buses.rules"),
                 qPrintable(status));
        QVERIFY(!status.contains("i2c group"));
        // The rule's file name, the one name the user must find, is shown whole.
        QCoreApplication::processEvents();
        const QString shown = static_cast<const WrappedLabel *>(bench.portStatus->lblPortStatus)->shownText();
        QVERIFY2(shown.contains("70-kld-testbench-buses.rules"), qPrintable(shown));
        QVERIFY(bench.portStatus->cmdTryAgain->isEnabled());
        setChips(bus(), false, 1);
        writeByteRegister(bus(), 0x0A, 0x0F, 1);
        QCOMPARE(fakeLinuxBuses().i2c["/dev/i2c-1"].transactions.size(), size_t(1));

        fakeLinuxBuses().spi["/dev/spidev0.0"].openErrno = 0;
        QTest::mouseClick(bench.portStatus->cmdTryAgain, Qt::LeftButton);
        bench.refresh();
        QVERIFY2(!bench.portStatus->lblPortStatus->text().contains("KLD7140 (SPI)"),
                 qPrintable(bench.portStatus->lblPortStatus->text()));
        QVERIFY(!bench.portStatus->cmdTryAgain->isEnabled());
        setChips(bus(), true, 1);
        writeByteRegister(bus(), 0x20, 0x53, 1);
        QCOMPARE(fakeLinuxBuses().spi["/dev/spidev0.0"].frames.size(), size_t(1));
    }

    // A chip that does not acknowledge on the kernel's I²C bus: the bench opens once, without a
    // message box, and its status line says which chip and how often, under the bus that still
    // serves; the same chip failing again only counts up, and says which BLINK the panel shows.
    void unansweredChipIsToldOnceInTheStatus()
    {
        FakeBusTree tree;
        tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses() = {};
        fakeLinuxBuses().i2c["/dev/i2c-1"].absent = {0x51};
        bus.renew(fakeLinuxBusBackends(tree));
        bus().chooser().select(Lpt1Address,
                               {LinuxBusFactory::Id, LinuxBusFactory::Device, "spi=none;i2c=/dev/i2c-1;blink=none"});
        VirtualBench &bench = startProgram();
        VirtualBoardFixture &f = programBoard();
        QVERIFY(!bench.isVisible()); // the bus serves
        setChips(bus(), false, 4);
        writeByteRegister(bus(), 0x0A, 0x0F, 1, true);
        QTRY_VERIFY(bench.isVisible());
        bench.refresh();
        const QString status = bench.portStatus->lblPortStatus->text();
        QVERIFY2(status.startsWith("Port 0x378: Linux buses: SPI none, I²C /dev/i2c-1, BLINK none.\n"
                                   "/dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address pins, "
                                   "power and wiring (1 write so far).\n"),
                 qPrintable(status));
        QVERIFY(status.contains("BLINK: no line chosen — the panel shows the virtual chips' BLINK."));
        QVERIFY(!bench.portStatus->cmdTryAgain->isEnabled()); // nothing failed
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.board.busWrites() + f.board.unansweredBusWrites(), uint64_t(4)); // the virtual board saw all four
        QCoreApplication::processEvents(); // the taller status gets its height
        saveScreenshot(&bench, "virtual-bench-unanswered-chip");

        bench.hide();
        writeByteRegister(bus(), 0x0A, 0x0F, 1, true);
        QTest::qWait(20);
        QVERIFY(!bench.isVisible()); // told once
        bench.showWithoutFocus();
        bench.refresh();
        QVERIFY(bench.portStatus->lblPortStatus->text().contains("(2 writes so far)"));
    }

    void statusTellsReasonAndRemedy_data()
    {
        QTest::addColumn<bool>("kernelHasPort");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<unsigned long>("failRequest");
        QTest::addColumn<int>("failErrno");
        QTest::addColumn<int>("writeErrno");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("real port") << true << 0 << 0ul << 0 << 0 << QStringList{"0x378", "ppdev /dev-fake/parport0"};
        QTest::newRow("no port") << false << ENOENT << 0ul << 0 << 0
                                 << QStringList{"0x378", "simulated", "no parallel port"};
        QTest::newRow("no ppdev module") << true << ENOENT << 0ul << 0 << 0
                                         << QStringList{"0x378", "simulated", "modprobe ppdev"};
        QTest::newRow("permission denied") << true << EACCES << 0ul << 0 << 0
                                           << QStringList{"simulated", "permission denied", "lp group", "log in again"};
        QTest::newRow("held by lp") << true << 0 << (unsigned long)PPCLAIM << ENXIO << 0
                                    << QStringList{"simulated", "busy", "modprobe -r lp"};
        QTest::newRow("not a port") << true << 0 << (unsigned long)PPEXCL << ENOTTY << 0
                                    << QStringList{"simulated", "not a parallel port"};
        QTest::newRow("lost") << true << 0 << 0ul << 0 << ENODEV << QStringList{"simulated", "stopped working"};
    }

    void statusTellsReasonAndRemedy()
    {
        QFETCH(bool, kernelHasPort);
        QFETCH(int, openErrno);
        QFETCH(unsigned long, failRequest);
        QFETCH(int, failErrno);
        QFETCH(int, writeErrno);
        QFETCH(QStringList, expected);
        FakePorts ports(kernelHasPort);
        bus.renew(ports.backends());
        VirtualBoardFixture f(bus());
        fakePpdev().openErrno = openErrno;
        fakePpdev().failRequest = failRequest;
        fakePpdev().failErrno = failErrno;
        fakePpdev().writeErrno = writeErrno;
        TappedBench tapped(bus(), f.board);
        VirtualBench &bench = tapped.bench;
        bench.showWithoutFocus();
        QCOMPARE(bench.portStatus->lblPortStatus->text(), QString("Port 0x378: not used yet."));
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        bench.refresh();
        const QString status = bench.portStatus->lblPortStatus->text();
        for (const QString &part : expected)
            QVERIFY2(status.contains(part, Qt::CaseInsensitive), qPrintable(status));
        // The status follows the panel's address.
        bus().state().PortAddress = Lpt2Address;
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        bench.refresh();
        QVERIFY2(bench.portStatus->lblPortStatus->text().startsWith("Port 0x278: "),
                 qPrintable(bench.portStatus->lblPortStatus->text()));
    }

    // The dialog lists what can serve the address without opening any of it; the choice serves
    // the address at once, shows in the status line and is there again after a restart.
    void hardwareDialogChoosesAndRemembers()
    {
        FakeKernelPorts proc({"parport0=888\t1912"});
        FakeUsbDevices usb({"1-2=6010:0700:H2:Dual RS232-HS:ftdi_sio,ftdi_sio", "1-3=6001:0600:A5XK:FT232R USB UART:"});
        const auto backends = [&] {
            PortBackendFactories list = fakePpdevBackends(proc.root(), "/dev-fake");
            list.push_back(std::make_unique<UsbBitBangFactory>(fakeUsbDriver(), UsbBitBangSettings{usb.root()}));
            return list;
        };
        {
            bus.renew(backends());
            VirtualBench &bench = startProgram();
            bench.showWithoutFocus();
            QVERIFY(bench.portStatus->lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QString("Hardware for LPT1 (0x378)"));
            QStringList lines;
            for (int i = 0; i < dialog->lstHardware->count(); ++i)
                lines << dialog->lstHardware->item(i)->text();
            QCOMPARE(lines, (QStringList{"Automatic", "Parallel port parport0 (/dev-fake/parport0)",
                                         "USB FT2232H H2 channel A", "USB FT2232H H2 channel B",
                                         "USB FT232R/FT245R A5XK", "Simulated"}));
            QCOMPARE(dialog->lstHardware->currentRow(), 0); // automatic, as nothing was chosen
            QCOMPARE(fakeUsb().opened, 0);

            dialog->lstHardware->setCurrentRow(3);
            QVERIFY2(dialog->lblNote->text().contains("ftdi_sio driver — choosing it detaches that driver"),
                     qPrintable(dialog->lblNote->text()));
            auto *pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QVERIFY(pins && pins->table);
            QCOMPARE(pins->table->item(0, 0)->text(), QString("BDBUS0"));
            QCOMPARE(pins->table->item(0, 2)->text(), QString("SPI_CLK"));
            QCOMPARE(pins->table->item(5, 0)->text(), QString("BDBUS6"));
            QCOMPARE(pins->table->item(5, 3)->text(), QString("10"));
            QVERIFY(pins->findChild<QLabel *>("lblWiringNote")->text().contains("transistor stage"));
            QCoreApplication::processEvents();
            saveScreenshot(dialog, "hardware-dialog");
            dialog->lstHardware->setCurrentRow(4);
            pins = qobject_cast<UsbPinTable *>(dialog->editor());
            QCOMPARE(pins->table->item(0, 0)->text(), QString("TXD (FT245R: D0)"));
            QCOMPARE(fakeUsb().opened, 0);

            dialog->lstHardware->setCurrentRow(3);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QCOMPARE(fakeUsb().opened, 1);
            QCOMPARE(fakeUsb().lastAddress.channel, 1);
            QCOMPARE(bench.portStatus->lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B."));
            writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
            QCOMPARE(fakeUsb().transfers.size(), size_t(1));
            // The adapter's family is remembered with it, for its name and pin table while unplugged.
            QCOMPARE(m_store.read(Lpt1Address).choice,
                     (PortSelection{UsbBitBangFactory::Id, "H2/B", "family=FT2232H"}));
            QVERIFY(m_store.read(Lpt2Address).choice.automatic());
            closeProgram();
        }
        {
            // The next start: the saved choice serves LPT1 before anything is written.
            bus.renew(backends());
            restoreSavedChoices(bus().chooser(), m_store);
            VirtualBench &bench = startProgram();
            QCOMPARE(fakeUsb().opened, 2);
            bench.showWithoutFocus();
            QCOMPARE(bench.portStatus->lblPortStatus->text(), QString("Port 0x378: USB FT2232H H2 channel B."));
            HardwareDialog *dialog = openHardwareDialog(bench);
            QVERIFY(dialog);
            QCOMPARE(dialog->lstHardware->currentRow(), 3);
            dialog->lstHardware->setCurrentRow(0);
            QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QVERIFY(bench.portStatus->lblPortStatus->text().startsWith("Port 0x378: ppdev /dev-fake/parport0"));
            QVERIFY(m_store.read(Lpt1Address).choice.automatic());
            closeProgram();
        }
    }

    // A chosen adapter that is not plugged in stays the choice: the dialog shows it as not found
    // now, and OK keeps it.
    void dialogKeepsAChoiceNotFoundNow()
    {
        FakeUsbDevices usb;
        bus.renew(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.setHardwareChooser(&m_editors, nullptr);
        bench.showWithoutFocus();
        const PortSelection gone{UsbBitBangFactory::Id, "FT9GONE/A", {}};
        bus().chooser().select(Lpt1Address, gone);
        HardwareDialog *dialog = openHardwareDialog(bench);
        QVERIFY(dialog);
        QCOMPARE(dialog->lstHardware->currentItem()->text(), QString("USB adapter FT9GONE — not connected now"));
        QTest::mouseClick(dialog->buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(bus().chooser().selection(Lpt1Address), gone);
        QVERIFY2(bench.portStatus->lblPortStatus->text().contains("FT9GONE: not found"),
                 qPrintable(bench.portStatus->lblPortStatus->text()));
    }

    // An adapter unplugged while in use: the status line says so and offers Try again, which
    // brings it back once it is plugged in again.
    void tryAgainReconnectsAnAdapter()
    {
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:Single RS232-HS:"});
        bus.renew(fakeUsbBackends(usb.root()));
        VirtualBoardFixture f(bus());
        VirtualBench bench(f.board, bus());
        bench.showWithoutFocus();
        bus().chooser().select(Lpt1Address, {UsbBitBangFactory::Id, "FT1ABC/A", {}});
        bench.refresh();
        QVERIFY(!bench.portStatus->cmdTryAgain->isEnabled());
        fakeUsb().unplugged = true;
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        writeRegister(bus(), true, 1, Reg::Digit0Plane0.address, 'S');
        bench.refresh();
        const QString status = bench.portStatus->lblPortStatus->text();
        QVERIFY2(status.startsWith("Port 0x378: simulated — USB adapter FT232H FT1ABC: unplugged — plug it in again")
                     && status.contains("Try again"),
                 qPrintable(status));
        QVERIFY(bench.portStatus->cmdTryAgain->isEnabled());
        QCOMPARE(f.spiChip(1).digitCode(0, 0), uint8_t('S')); // the virtual chips still take every write

        QTest::mouseClick(bench.portStatus->cmdTryAgain, Qt::LeftButton); // still unplugged: told again, nothing hangs
        QVERIFY(bench.portStatus->lblPortStatus->text().contains("simulated"));
        fakeUsb().unplugged = false;
        QTest::mouseClick(bench.portStatus->cmdTryAgain, Qt::LeftButton);
        QCOMPARE(bench.portStatus->lblPortStatus->text(),
                 QString("Port 0x378: tried again, now served by USB FT232H FT1ABC."));
        QVERIFY(!bench.portStatus->cmdTryAgain->isEnabled());
    }
};

int runPortStatusTests(int argc, char **argv)
{
    TestPortStatus tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_port_status.moc"
