// The USB bit-bang adapter backend over a fake adapter: one USB write per register write, BLINK from its pin, every family and channel, the adapters offered, and why one cannot serve.
#include "core/fonts/font_upload.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"
#include "support/port_recorder.h"
#include "words/port_words.h"

#include <QtTest>

namespace
{

// One register write, or a whole font upload, as the panel's commands make them.
void sendCommand(Bus &bus, const QString &command)
{
    BusState &b = bus.state();
    b.SpiSelected = !command.startsWith("i2c");
    b.SpiDriverCount = b.I2cDriverCount = command.endsWith("16") ? 16 : 1;
    if (command.startsWith("font")) {
        UploadFonts(bus, "00000101", std::string(840, '1'), 1, true);
        return;
    }
    bus.WriteDriverRegister("00100000", "01010011", 1, command.endsWith("16"));
}

// An FT232H with the serial number FT1ABC, held by the serial-port driver.
const QStringList oneAdapter{"1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio"};
const PortSelection theAdapter{UsbBitBangFactory::Id, "FT1ABC/A"};

} // namespace

class TestUsbBitBang : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fakePpdev() = {};
        fakeUsb() = {};
    }

    // Each register write reaches the adapter as one USB write holding exactly the bytes the
    // parallel port receives; a burst longer than the held bytes goes out in order, in pieces.
    void usbWriteIsOneTransferOfTheParallelPortBytes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("transfers");
        QTest::newRow("spi 1 chip") << "spi 1" << 1;
        QTest::newRow("spi 16 chips") << "spi 16" << 1;
        QTest::newRow("i2c 1 chip") << "i2c 1" << 1;
        QTest::newRow("i2c global, 16 chips: one write for all 16 transactions") << "i2c 16" << 1;
        QTest::newRow("font upload, 16 chips: one burst in 4096-byte pieces")
            << "font 16" << (121 * 515 + UsbBitBangBackend::BurstCapacity - 1) / UsbBitBangBackend::BurstCapacity;
    }

    void usbWriteIsOneTransferOfTheParallelPortBytes()
    {
        QFETCH(QString, command);
        QFETCH(int, transfers);
        {
            FakeKernelPorts proc({"parport0=888\t1912"});
            TestBus parallel(fakePpdevBackends(proc.root(), "/dev-fake"));
            sendCommand(parallel, command);
        }
        const std::vector<uint8_t> parallelBytes = fakePpdev().written;
        QVERIFY(!parallelBytes.empty());

        FakeUsbDevices usb(oneAdapter);
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(888, theAdapter);
        PortRecorder rec(ports);
        sendCommand(ports, command);
        QCOMPARE(QString::fromStdString(ports.chooser().choice(888)->backendName), QString("USB FT232H FT1ABC"));
        QCOMPARE(int(fakeUsb().transfers.size()), transfers);
        std::vector<uint8_t> sent;
        for (const std::vector<uint8_t> &t : fakeUsb().transfers) {
            QVERIFY(int(t.size()) <= UsbBitBangBackend::BurstCapacity);
            sent.insert(sent.end(), t.begin(), t.end());
        }
        QCOMPARE(sent, parallelBytes);
        QCOMPARE(rec.values(), parallelBytes); // the taps (virtual board, trace) see every write
        QCOMPARE(fakeUsb().outputs, uint8_t(0x1F));
    }

    // BLINK is the input pin 6, the other inputs ignored; a read never overtakes the writes held
    // for the adapter.
    void usbBlinkReadsTheInputPin_data()
    {
        QTest::addColumn<int>("inputPins");
        QTest::addColumn<bool>("high");
        QTest::newRow("high") << 0x40 << true;
        QTest::newRow("low") << 0x00 << false;
        QTest::newRow("other inputs ignored") << 0xA0 << false;
    }
    void usbBlinkReadsTheInputPin()
    {
        QFETCH(int, inputPins);
        QFETCH(bool, high);
        FakeUsbDevices usb(oneAdapter);
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(888, theAdapter);
        fakeUsb().inputPins = uint8_t(inputPins);
        QCOMPARE(ports.access().readBlink(888), high);
        ports.access().beginBurst(888);
        ports.access().writeData(888, 2);
        ports.access().writeData(888, 0);
        QVERIFY(fakeUsb().transfers.empty()); // held until the burst ends …
        QCOMPARE(ports.access().readBlink(888), high);
        QCOMPARE(fakeUsb().transfers, (std::vector<std::vector<uint8_t>>{{2, 0}})); // … or a read comes
        QCOMPARE(fakeUsb().pinReads, 2);
        ports.access().endBurst(888);
        ports.access().writeData(888, 1); // outside a burst: on its own
        QCOMPARE(fakeUsb().transfers.size(), size_t(2));
    }

    // Every family gets its pace and the channel chosen; the chip set up as pins 0–4 out.
    void usbFamiliesAndChannels_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("baudSetting");
        QTest::addColumn<QString>("name");
        QTest::newRow("FT232R") << "6001:0600:A5XK:FT232R USB UART:"
                                << "A5XK/A" << 0 << 15625 << "FT232R/FT245R A5XK";
        QTest::newRow("FT2232D channel B") << "6010:0500:D1:Dual RS232:,"
                                           << "D1/B" << 1 << 15625 << "FT2232D D1 channel B";
        QTest::newRow("FT232H") << "6014:0900:H1:Single RS232-HS:"
                                << "H1/A" << 0 << 50000 << "FT232H H1";
        QTest::newRow("FT2232H channel B") << "6010:0700:H2:Dual RS232-HS:,"
                                           << "H2/B" << 1 << 50000 << "FT2232H H2 channel B";
        QTest::newRow("FT4232H channel D") << "6011:0800:Q4:Quad RS232-HS:,,,"
                                           << "Q4/D" << 3 << 50000 << "FT4232H Q4 channel D";
        QTest::newRow("no serial: the bus place names it") << "6014:0900::Single RS232-HS:"
                                                           << "@1-2/A" << 0 << 50000 << "FT232H @1-2";
    }

    void usbFamiliesAndChannels()
    {
        QFETCH(QString, device);
        QFETCH(QString, candidate);
        QFETCH(int, channel);
        QFETCH(int, baudSetting);
        QFETCH(QString, name);
        FakeUsbDevices usb({"1-2=" + device});
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(888, {UsbBitBangFactory::Id, candidate.toStdString()});
        const PortChoice *choice = ports.chooser().choice(888);
        QCOMPARE(choice->failure(), PortFailure::None);
        QCOMPARE(QString::fromStdString(choice->backendName), "USB " + name);
        QCOMPARE(fakeUsb().lastAddress.channel, channel);
        QCOMPARE(fakeUsb().lastAddress.device, 2);
        QCOMPARE(fakeUsb().outputs, uint8_t(0x1F));
        QCOMPARE(fakeUsb().baudSetting, baudSetting);
    }

    // The chooser's list: every channel of every adapter, saying when a serial-port driver holds it
    // and refusing a chip without the bit-bang mode; nothing is opened to list them, and nothing is
    // taken without the user's choice.
    void usbCandidatesListEveryChannel()
    {
        FakeUsbDevices usb({"1-2=6010:0700:H2:Dual RS232-HS:ftdi_sio,", "1-3=6001:0400:B1:Old UART:ftdi_sio",
                            "1-4=6015:1000:X1:FT-X:"}); // the last: a product id not looked for
        UsbBitBangFactory factory(fakeUsbDriver(), {usb.root()});
        QVERIFY(!factory.servesAutomatically());
        const std::vector<PortCandidate> list = factory.candidates(Lpt1Address);
        QStringList ids;
        for (const PortCandidate &c : list)
            ids << QString::fromStdString(c.device);
        QCOMPARE(ids, (QStringList{"H2/A", "H2/B", "B1/A"}));
        QVERIFY(QString::fromStdString(list[0].detail).contains("ftdi_sio driver — choosing it detaches that driver"));
        QVERIFY(!QString::fromStdString(list[1].detail).contains("ftdi_sio"));
        QVERIFY(!list[0].refusal.failed() && !list[1].refusal.failed());
        QCOMPARE(list[2].refusal.problem, PortProblem::NoBitBangMode);
        QVERIFY(portFaultText(list[2].refusal, ActionWords::window()).find("does not support synchronous bit-bang mode")
                != std::string::npos);
        QCOMPARE(factory.familyOf("H2/B"), UsbChipFamily::Ft2232H);
        QCOMPARE(fakeUsb().opened, 0);
    }

    void usbOpenFaults_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("openError");
        QTest::addColumn<bool>("refuseBitBang");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("words");
        const QString h = "6014:0900:FT1ABC:Single RS232-HS:";
        QTest::newRow("not plugged in") << h << "OTHER/A" << 0 << false << int(PortFailure::NoPort)
                                        << QStringList{"OTHER: not found", "plug it in", "Try again"};
        QTest::newRow("gone before opening") << h << "FT1ABC/A" << int(UsbOpenError::Gone) << false
                                             << int(PortFailure::NoPort) << QStringList{"not found", "Try again"};
        QTest::newRow("no permission") << h << "FT1ABC/A" << int(UsbOpenError::PermissionDenied) << false
                                       << int(PortFailure::PermissionDenied)
                                       << QStringList{"permission denied", "udev rule", "70-kld-testbench-ftdi.rules",
                                                      "plug it in again"};
        QTest::newRow("in use by another program")
            << h << "FT1ABC/A" << int(UsbOpenError::Busy) << false << int(PortFailure::Busy)
            << QStringList{"in use by another program"};
        QTest::newRow("chip without synchronous bit-bang") << "6001:0400:B1:Old UART:"
                                                           << "B1/A" << 0 << false << int(PortFailure::NotAPort)
                                                           << QStringList{"does not support synchronous bit-bang mode"};
        QTest::newRow("mode refused") << h << "FT1ABC/A" << 0 << true << int(PortFailure::NotAPort)
                                      << QStringList{"refused synchronous bit-bang mode"};
        QTest::newRow("other") << h << "FT1ABC/A" << int(UsbOpenError::Other) << false << int(PortFailure::Other)
                               << QStringList{"could not be opened (fake refusal)"};
    }

    // Why an adapter cannot serve, in plain words with the remedy (the port layer's part, told once
    // and the simulated port taking over, is the backend contract's).
    void usbOpenFaults()
    {
        QFETCH(QString, device);
        QFETCH(QString, candidate);
        QFETCH(int, openError);
        QFETCH(bool, refuseBitBang);
        QFETCH(int, failure);
        QFETCH(QStringList, words);
        fakeUsb().openError = UsbOpenError(openError);
        fakeUsb().refuseBitBang = refuseBitBang;
        FakeUsbDevices usb({"1-2=" + device});
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(888, {UsbBitBangFactory::Id, candidate.toStdString()});
        const PortChoice &choice = *ports.chooser().choice(888);
        QCOMPARE(int(choice.failure()), failure);
        QCOMPARE(choice.factoryId, std::string(SimulatedPort::Id));
        QVERIFY(fakeUsb().transfers.empty());
        const QString line = QString::fromStdString(portStatusLine(choice, ActionWords::window()));
        QVERIFY2(line.startsWith("Port 0x378: simulated — USB adapter "), qPrintable(line));
        for (const QString &w : words)
            QVERIFY2(line.contains(w), qPrintable(line));
    }

    // Named without a device, the factory opens nothing: only a chosen adapter is taken, and the
    // words say how to choose one.
    void servesOnlyAChosenAdapter()
    {
        FakeUsbDevices usb(oneAdapter);
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(888, {UsbBitBangFactory::Id, {}});
        QCOMPARE(fakeUsb().opened, 0);
        const PortChoice &choice = *ports.chooser().choice(888);
        QCOMPARE(choice.factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(portFaultText(choice.fault, ActionWords::window()),
                 std::string("A USB adapter serves 0x378 only when chosen with the Hardware… button."));
    }
};

int runUsbBitBangTests(int argc, char **argv)
{
    TestUsbBitBang tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_usb_bitbang.moc"
