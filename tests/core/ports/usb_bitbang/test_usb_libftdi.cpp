// The USB bit-bang backend through the real libftdi and libusb, against an FT232H and an FT232R emulated at the kernel's USB boundary.
#include "core/ports/usb_bitbang/backend.h"
#include "support/emulated_usb_adapter.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QtTest>

#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using Chip = EmulatedUsbAdapter::Chip;
using Request = EmulatedUsbAdapter::ControlRequest;
Q_DECLARE_METATYPE(Chip)
Q_DECLARE_METATYPE(std::vector<Request>)

namespace
{

const std::vector<std::pair<const char *, Chip>> chips{{"FT232H", Chip::Ft232H}, {"FT232R", Chip::Ft232R}};
const PortSelection theAdapter{UsbBitBangFactory::Id, "FT1ABC/A"};

// The USB factory as the program has it: the kernel's device tree (the test bed's, here) and the
// real libftdi.
std::unique_ptr<UsbBitBangFactory> realLibrary(UsbBitBangDriver &driver = libftdiDriver())
{
    return std::make_unique<UsbBitBangFactory>(driver, UsbBitBangSettings{"/sys/bus/usb/devices"});
}

PortBackendFactories realUsbBackends(UsbBitBangDriver &driver = libftdiDriver())
{
    PortBackendFactories list;
    list.push_back(realLibrary(driver));
    return list;
}

// Runs `call`, pulling the adapter's plug if it has not returned within `limit`: a call stuck in a
// wait that never ends then comes back (the adapter gone), and the test counts it instead of
// hanging. True if it returned by itself.
bool returnsWithin(EmulatedUsbAdapter &usb, std::chrono::milliseconds limit, const std::function<void()> &call)
{
    std::mutex lock;
    std::condition_variable returned;
    bool done = false, pulled = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (returned.wait_for(held, limit, [&done] { return done; }))
            return;
        pulled = true;
        held.unlock();
        usb.unplug();
    });
    call();
    {
        std::lock_guard held(lock);
        done = true;
    }
    returned.notify_one();
    watchdog.join();
    return !pulled;
}

// How the user knows the adapter, and the backend serving the port through it.
QString adapterName(Chip chip) { return chip == Chip::Ft232H ? "FT232H FT1ABC" : "FT232R/FT245R FT1ABC"; }
std::string backendName(Chip chip) { return "USB " + adapterName(chip).toStdString(); }

UsbChipFamily family(Chip chip) { return chip == Chip::Ft232H ? UsbChipFamily::Ft232H : UsbChipFamily::Ft232R; }

// One register write as the panel's commands make them.
void writeRegister(Bus &bus, const QString &command)
{
    BusState &b = bus.state();
    b.SpiSelected = command.startsWith("spi");
    b.SpiDriverCount = b.I2cDriverCount = command.endsWith("16") ? 16 : 1;
    bus.WriteDriverRegister("00100000", "01010011", 1, command.endsWith("16"));
}

// What the window says of a failure.
QString failureText(const PortChoice &choice)
{
    return QString::fromStdString(portFailureMessage(choice, ActionWords::window()));
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>> &parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t> &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The emulated adapter opened through libusb alone, its interface claimed, for raw requests.
class RawUsb
{
public:
    explicit RawUsb(Chip chip)
    {
        libusb_init(&m_context);
        m_handle = libusb_open_device_with_vid_pid(m_context, 0x0403, chip == Chip::Ft232H ? 0x6014 : 0x6001);
        if (m_handle) {
            libusb_set_auto_detach_kernel_driver(m_handle, 1);
            m_claimed = libusb_claim_interface(m_handle, 0) == 0;
        }
    }
    ~RawUsb()
    {
        if (m_claimed)
            libusb_release_interface(m_handle, 0);
        if (m_handle)
            libusb_close(m_handle);
        libusb_exit(m_context);
    }
    RawUsb(const RawUsb &) = delete;
    RawUsb &operator=(const RawUsb &) = delete;
    bool ready() const { return m_claimed; }
    libusb_device_handle *handle() const { return m_handle; }

private:
    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    bool m_claimed = false;
};

} // namespace

namespace QTest
{
// Control requests as "type/request value index length", for failure messages.
template <> char *toString(const std::vector<Request> &requests)
{
    QStringList list;
    for (const Request &r : requests)
        list << QString::asprintf("%02X/%02X %04X %04X %u", r.requestType, r.request, r.value, r.index, r.length);
    return qstrdup(qPrintable(list.join(", ")));
}
} // namespace QTest

class TestUsbLibftdi : public QObject
{
    Q_OBJECT

    // The test bed for the whole run; the adapter of the running test, and the bus whose port access
    // goes through the real library. The bus goes first at the end: closing the adapter is part of
    // what the emulation checks.
    std::unique_ptr<EmulatedUsbBus> m_bus;
    std::unique_ptr<EmulatedUsbAdapter> m_usb;
    // The real library with a bulk answer limit of 10 ms, for the tests that stall hundreds of times.
    std::unique_ptr<UsbBitBangDriver> m_quickDriver = libftdiDriver(std::chrono::milliseconds(10));
    std::unique_ptr<TestBus> m_ports;

    EmulatedUsbAdapter &plugIn(Chip chip, UsbBitBangDriver &driver = libftdiDriver())
    {
        m_usb = std::make_unique<EmulatedUsbAdapter>(*m_bus, chip, "FT1ABC");
        m_usb->plugIn();
        m_ports = std::make_unique<TestBus>(realUsbBackends(driver));
        return *m_usb;
    }
    PortAccess &access() { return m_ports->access(); }
    PortChooser &chooser() { return m_ports->chooser(); }

    // The adapter plugged in and chosen for LPT1; what the port access tells lands in m_told.
    std::vector<PortChoice> m_told;
    EmulatedUsbAdapter &chosen(Chip chip, UsbBitBangDriver &driver = libftdiDriver())
    {
        EmulatedUsbAdapter &usb = plugIn(chip, driver);
        m_told.clear();
        chooser().addFailureListener([this](const PortChoice &c) { m_told.push_back(c); });
        chooser().select(888, theAdapter);
        return usb;
    }

    static void addChipRows()
    {
        QTest::addColumn<Chip>("chip");
        for (const auto &[name, chip] : chips)
            QTest::newRow(name) << chip;
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<EmulatedUsbBus>();
        if (!m_bus->unusableReason().empty())
            QSKIP(m_bus->unusableReason().c_str());
    }
    void cleanupTestCase() { m_bus.reset(); }

    void cleanup()
    {
        m_ports.reset();
        if (!m_usb)
            return;
        const std::vector<std::string> refusals = m_usb->refusals();
        m_usb.reset();
        QStringList list;
        for (const std::string &r : refusals)
            list << QString::fromStdString(r);
        QVERIFY2(list.isEmpty(), qPrintable("a real adapter would have refused: " + list.join("; ")));
    }

    // The emulated chip's own checks: a request a real chip takes is answered; one it would
    // refuse is stalled and listed, so a test that drives the chip wrongly fails.
    void emulatedChipRefusesWhatARealOneWould_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<int>("requestType");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("refusal"); // empty: taken
        const Chip h = Chip::Ft232H, r = Chip::Ft232R;
        QTest::newRow("latency 1 ms") << h << 0x40 << 0x09 << 1 << 1 << "";
        QTest::newRow("latency 255 ms") << r << 0x40 << 0x09 << 255 << 1 << "";
        QTest::newRow("latency 0") << h << 0x40 << 0x09 << 0 << 1 << "latency outside 1–255 ms";
        QTest::newRow("latency 256 ms") << r << 0x40 << 0x09 << 256 << 1 << "latency outside 1–255 ms";
        QTest::newRow("synchronous bit-bang") << r << 0x40 << 0x0B << 0x041F << 1 << "";
        QTest::newRow("MPSSE on the FT232H") << h << 0x40 << 0x0B << 0x021F << 1 << "";
        QTest::newRow("MPSSE on the FT232R") << r << 0x40 << 0x0B << 0x021F << 1 << "bit mode 02";
        QTest::newRow("CBUS bit-bang on the FT232R") << r << 0x40 << 0x0B << 0x2001 << 1 << "";
        QTest::newRow("two modes at once") << h << 0x40 << 0x0B << 0x051F << 1 << "bit mode 05";
        QTest::newRow("channel B of a one-channel chip") << h << 0x40 << 0x09 << 1 << 2 << "channel 2";
        QTest::newRow("12 MHz reference on the FT232H") << h << 0x40 << 0x03 << 0x003C << 0x0201 << "";
        QTest::newRow("12 MHz reference on the FT232R")
            << r << 0x40 << 0x03 << 0x000C << 0x0002 << "no 12 MHz reference";
        QTest::newRow("3 MBd: divisor 0") << r << 0x40 << 0x03 << 0x0000 << 0 << "";
        QTest::newRow("fractional divisor below 2") << r << 0x40 << 0x03 << 0x4001 << 0 << "fractional divisor below 2";
        QTest::newRow("purge") << h << 0x40 << 0x00 << 2 << 1 << "";
        QTest::newRow("a reset the chip lacks") << h << 0x40 << 0x00 << 3 << 1 << "a reset the chip does not have";
        QTest::newRow("read pins") << r << 0xC0 << 0x0C << 0 << 1 << "";
        QTest::newRow("read pins sent as a write") << h << 0x40 << 0x0C << 0 << 1 << "wrong direction";
        QTest::newRow("unknown request") << h << 0x40 << 0x42 << 0 << 1 << "does not know";
    }
    void emulatedChipRefusesWhatARealOneWould()
    {
        QFETCH(Chip, chip);
        QFETCH(int, requestType);
        QFETCH(int, request);
        QFETCH(int, value);
        QFETCH(int, index);
        QFETCH(QString, refusal);
        EmulatedUsbAdapter &usb = plugIn(chip);
        int result = 0;
        {
            RawUsb raw(chip);
            QVERIFY(raw.ready());
            unsigned char data[1] = {};
            const bool in = requestType & 0x80;
            result = libusb_control_transfer(raw.handle(), uint8_t(requestType), uint8_t(request), uint16_t(value),
                                             uint16_t(index), in ? data : nullptr, in ? 1 : 0, 1000);
        }
        const std::vector<std::string> refusals = usb.takeRefusals();
        if (refusal.isEmpty()) {
            QVERIFY2(refusals.empty(), refusals.empty() ? "" : refusals.front().c_str());
            QCOMPARE(result, requestType & 0x80 ? 1 : 0);
        } else {
            QCOMPARE(result, int(LIBUSB_ERROR_PIPE)); // stalled
            QCOMPARE(refusals.size(), size_t(1));
            QVERIFY2(QString::fromStdString(refusals[0]).contains(refusal), refusals[0].c_str());
        }
    }

    // Likewise the kernel's side: the chips have interface 0 only.
    void emulatedKernelRefusesOtherInterfaces_data() { addChipRows(); }
    void emulatedKernelRefusesOtherInterfaces()
    {
        QFETCH(Chip, chip);
        EmulatedUsbAdapter &usb = plugIn(chip);
        {
            RawUsb raw(chip);
            QVERIFY(raw.ready());
            QCOMPARE(libusb_claim_interface(raw.handle(), 1), int(LIBUSB_ERROR_INVALID_PARAM));
        }
        const std::vector<std::string> refusals = usb.takeRefusals();
        QCOMPARE(refusals.size(), size_t(1));
        QVERIFY2(refusals[0].find("interface 1") != std::string::npos, refusals[0].c_str());
        QVERIFY(usb.serialDriverBound()); // given back at the release
    }

    // Listed from the device tree with its serial driver; opening claims the interface in place of
    // that driver and sets the chip up for synchronous bit-bang; letting go gives the driver back.
    void openSetsUpSynchronousBitBang_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<int>("reference"); // the baud-rate generator's reference, Hz
        QTest::addColumn<int>("divisorEighths");
        QTest::addColumn<std::vector<Request>>("requests");
        // libftdi's open: reset, 9600 Bd; ours: pins 0–4 out in synchronous bit-bang, the pace,
        // 1 ms latency, purge what the chip holds from the host, then what it holds for it.
        auto requests = [](Request openBaud, Request pace) {
            return std::vector<Request>{{0x40, 0x00, 0x0000, 1, 0}, openBaud,
                                        {0x40, 0x0B, 0x041F, 1, 0}, pace,
                                        {0x40, 0x09, 0x0001, 1, 0}, {0x40, 0x00, 0x0001, 1, 0},
                                        {0x40, 0x00, 0x0002, 1, 0}};
        };
        // Four times the rate handed to libftdi, which multiplies it once bit-bang mode is on:
        // 200 kBd from the FT232H's 12 MHz reference (divisor 60), 62.5 kBd from the FT232R's 3 MHz
        // (divisor 48).
        QTest::newRow("FT232H") << Chip::Ft232H << 12000000 << 60 * 8
                                << requests({0x40, 0x03, 0x04E2, 0x0201, 0}, {0x40, 0x03, 0x003C, 0x0201, 0});
        QTest::newRow("FT232R") << Chip::Ft232R << 3000000 << 48 * 8
                                << requests({0x40, 0x03, 0x4138, 0x0000, 0}, {0x40, 0x03, 0x0030, 0x0000, 0});
    }
    void openSetsUpSynchronousBitBang()
    {
        QFETCH(Chip, chip);
        QFETCH(int, reference);
        QFETCH(int, divisorEighths);
        QFETCH(std::vector<Request>, requests);
        EmulatedUsbAdapter &usb = plugIn(chip);
        const std::unique_ptr<UsbBitBangFactory> library = realLibrary();
        const UsbBitBangFactory &factory = *library;
        std::vector<PortCandidate> listed = factory.candidates(Lpt1Address);
        QCOMPARE(listed.size(), size_t(1));
        QCOMPARE(listed[0].device, theAdapter.device);
        QVERIFY2(QString::fromStdString(listed[0].detail).contains("in use as a serial port by the ftdi_sio driver"),
                 listed[0].detail.c_str());
        QCOMPARE(factory.familyOf(theAdapter.device), family(chip));

        chooser().select(888, theAdapter);
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
        QCOMPARE(chooser().choice(888)->backendName, backendName(chip));
        QVERIFY(usb.claimed());
        QVERIFY(!usb.serialDriverBound());
        QVERIFY(!QString::fromStdString(factory.candidates(Lpt1Address)[0].detail).contains("ftdi_sio"));
        QCOMPARE(usb.controlRequests(), requests);
        const EmulatedUsbAdapter::Settings s = usb.settings();
        QCOMPARE(s.bitMode, uint8_t(0x04));
        QCOMPARE(s.outputMask, uint8_t(0x1F));
        QCOMPARE(s.baudReference, reference);
        QCOMPARE(s.divisorEighths, divisorEighths);
        QCOMPARE(s.latencyMs, 1);

        chooser().select(888, {SimulatedPort::Id, {}});
        QVERIFY(!usb.claimed());
        QVERIFY(usb.serialDriverBound());
        QVERIFY(usb.bulkWrites().empty());
    }

    // A register write reaches the adapter as one bulk write holding exactly the bytes the port
    // receives, and the write returns once a sample of the pins has come back for every byte.
    void registerWriteIsOneBulkWrite_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("bytes");
        for (const auto &[name, chip] : chips) {
            QTest::addRow("%s spi 1 chip", name) << chip << "spi 1" << 35;
            QTest::addRow("%s spi 16 chips (packets of samples)", name) << chip << "spi 16" << 515;
            QTest::addRow("%s i2c 1 chip", name) << chip << "i2c 1" << 85;
        }
    }
    void registerWriteIsOneBulkWrite()
    {
        QFETCH(Chip, chip);
        QFETCH(QString, command);
        QFETCH(int, bytes);
        EmulatedUsbAdapter &usb = chosen(chip);
        PortRecorder rec(*m_ports);
        writeRegister(*m_ports, command);
        QCOMPARE(int(rec.writes.size()), bytes);
        QCOMPARE(usb.bulkWrites(), std::vector<std::vector<uint8_t>>{rec.values()});
        QCOMPARE(usb.samplesSent(), bytes);
        QCOMPARE(usb.samplesHeld(), 0);
        QCOMPARE(chooser().choice(888)->backendName, backendName(chip));
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
    }

    // A burst longer than the backend holds goes out in order in pieces, each answered in full.
    void longBurstGoesOutInPieces_data() { addChipRows(); }
    void longBurstGoesOutInPieces()
    {
        QFETCH(Chip, chip);
        EmulatedUsbAdapter &usb = chosen(chip);
        std::vector<uint8_t> burst(5000);
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = uint8_t((i * 7 + i / 31) & 0x1F);
        access().beginBurst(888);
        for (uint8_t b : burst)
            access().writeData(888, b);
        access().endBurst(888);
        const std::vector<std::vector<uint8_t>> writes = usb.bulkWrites();
        QCOMPARE(writes.size(), size_t(2));
        QCOMPARE(int(writes[0].size()), UsbBitBangBackend::BurstCapacity);
        QCOMPARE(writes[1].size(), size_t(904));
        QCOMPARE(joined(writes), burst);
        QCOMPARE(usb.samplesSent(), 5000);
        QCOMPARE(usb.samplesHeld(), 0);
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
    }

    // The samples come back in order, without the status bytes that open every packet: the chip
    // reads the pins before each byte drives them, so each sample shows the byte before.
    void samplesComeBackOneByteBehind_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<int>("count");
        for (const auto &[name, chip] : chips) {
            const int payload = chip == Chip::Ft232H ? 510 : 62; // a packet less its two status bytes
            for (int count : {1, payload, payload + 1, 3 * payload, 4096})
                QTest::addRow("%s %d bytes", name, count) << chip << count;
        }
    }
    void samplesComeBackOneByteBehind()
    {
        QFETCH(Chip, chip);
        QFETCH(int, count);
        EmulatedUsbAdapter &usb = plugIn(chip);
        usb.setInputLevels(0xA0); // pin 5 low, 6 and 7 high
        UsbBitBangDriver::Opened opened = libftdiDriver().open({usb.bus(), usb.device(), 0});
        QVERIFY2(opened.io, opened.detail.c_str());
        QVERIFY(opened.io->startBitBang(UsbOutputPins, usbBitBangBaudSetting(family(chip))));
        const size_t n = static_cast<size_t>(count);
        std::vector<uint8_t> bytes(n), samples(n, 0x55), expected(n);
        for (int i = 0; i < count; ++i) {
            bytes[size_t(i)] = uint8_t(i * 5 + i / 7);
            expected[size_t(i)] = uint8_t(0xA0 | (i > 0 ? bytes[size_t(i - 1)] & 0x1F : 0));
        }
        QVERIFY(opened.io->transfer(bytes.data(), samples.data(), count));
        QCOMPARE(samples, expected);
        QCOMPARE(usb.samplesHeld(), 0);
        opened.io.reset();
        QVERIFY(usb.serialDriverBound());
    }

    // BLINK is the level of pin 6, read from the chip at each status read.
    void blinkFollowsPin6_data() { addChipRows(); }
    void blinkFollowsPin6()
    {
        QFETCH(Chip, chip);
        EmulatedUsbAdapter &usb = chosen(chip);
        for (uint8_t levels : {0xE0, 0xA0, 0x40, 0x00, 0xFF}) {
            usb.setInputLevels(levels);
            QCOMPARE(m_ports->DlPortReadPortUshort(889) & 0x40, levels & 0x40);
        }
        const std::vector<Request> requests = usb.controlRequests();
        QCOMPARE(std::count_if(requests.begin(), requests.end(), [](const Request &r) { return r.request == 0x0C; }),
                 5L);
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
    }

    // An adapter that stops answering: after the time limit both transfers are cancelled, the user
    // is told in our words once, the adapter is let go with its serial driver given back, and the
    // simulated port takes the writes. Whether the chip falls silent or only stops taking bytes
    // while its status packets keep coming (which the cancel of the read must race).
    void unansweredWriteIsCancelledAndTold_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<bool>("statusPacketsGoOn");
        for (const auto &[name, chip] : chips) {
            QTest::addRow("%s falls silent", name) << chip << false;
            QTest::addRow("%s stalls", name) << chip << true;
        }
    }
    void unansweredWriteIsCancelledAndTold()
    {
        QFETCH(Chip, chip);
        QFETCH(bool, statusPacketsGoOn);
        EmulatedUsbAdapter &usb = chosen(chip);
        writeRegister(*m_ports, "spi 1");
        QCOMPARE(usb.bulkWrites().size(), size_t(1));

        if (statusPacketsGoOn)
            usb.stall();
        else
            usb.stopAnswering();
        PortRecorder rec(*m_ports);
        QVERIFY2(returnsWithin(usb, std::chrono::seconds(20),
                               [this] {
                                   writeRegister(*m_ports, "spi 1");
                                   writeRegister(*m_ports, "spi 1");
                               }),
                 "the wait for the cancelled transfers never ended");
        QCOMPARE(rec.writes.size(), size_t(70)); // the taps and the simulated port have them all
        QCOMPARE(usb.bulkWrites().size(), size_t(2));
        QCOMPARE(usb.cancelledWrites(), 1);
        // The read is cancelled, or ended by the status packet the cancel came too late for.
        QCOMPARE(usb.cancelledReads() + usb.lateDiscards(), 1);
        QCOMPARE(m_told.size(), size_t(1));
        QCOMPARE(m_told[0].failure(), PortFailure::Lost);
        const QString message = failureText(m_told[0]);
        QVERIFY2(
            message.startsWith("USB adapter " + adapterName(chip)
                               + ": did not answer within 1 s — was it unplugged? Plug it in and press Try again."),
            qPrintable(message));
        QVERIFY2(!message.contains("all fine"), qPrintable(message));
        QCOMPARE(chooser().choice(888)->backendName, std::string("simulated"));
        QVERIFY(!usb.claimed());
        QVERIFY(usb.serialDriverBound());
    }

    // An adapter that stalls again and again, each time for longer than the answer limit (10 ms
    // here): every cancel of the pending read races the status packet the chip sends each latency
    // period, and now and then the packet ends the read first — or, in the worst case, every time.
    // Each stall is told as no answer and lets the adapter go with its serial driver given back,
    // and Try again takes it once more; none may hang, whichever way its race went.
    void repeatedStallsNeverHang_data()
    {
        QTest::addColumn<Chip>("chip");
        QTest::addColumn<bool>("raceAlwaysLost");
        QTest::addColumn<int>("cycles");
        for (const auto &[name, chip] : chips) {
            QTest::addRow("%s packets every latency period", name) << chip << false << 150;
            QTest::addRow("%s a packet just before every cancel", name) << chip << true << 30;
        }
    }
    void repeatedStallsNeverHang()
    {
        QFETCH(Chip, chip);
        QFETCH(bool, raceAlwaysLost);
        QFETCH(int, cycles);
        EmulatedUsbAdapter &usb = chosen(chip, *m_quickDriver);
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
        int hung = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            usb.stall(raceAlwaysLost);
            m_told.clear();
            // Far beyond the 10 ms limit: only a wait without end takes it.
            if (!returnsWithin(usb, std::chrono::seconds(3), [this] { writeRegister(*m_ports, "spi 1"); })) {
                ++hung;
                usb.plugIn();
            } else {
                QCOMPARE(m_told.size(), size_t(1));
                QCOMPARE(m_told[0].fault.problem, PortProblem::DeviceNoAnswer);
                QCOMPARE(chooser().choice(888)->backendName, std::string("simulated"));
                QVERIFY(!usb.claimed());
                QVERIFY(usb.serialDriverBound());
                usb.endStall();
            }
            QVERIFY(chooser().retryIfFailed(888));
            QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
            QVERIFY(usb.claimed());
        }
        qInfo("%d stalls, %d cancels of the read came too late, %d hung", cycles, usb.lateDiscards(), hung);
        QVERIFY2(hung == 0, qPrintable(QString("%1 of %2 stalls hung in the wait for a cancel").arg(hung).arg(cycles)));
        QCOMPARE(usb.cancelledWrites(), cycles);
        if (raceAlwaysLost)
            QCOMPARE(usb.lateDiscards(), cycles);
        else
            QCOMPARE(usb.cancelledReads() + usb.lateDiscards(), cycles);
    }

    // Unplugged while in use: told once, the simulated port takes over; Try again finds nothing
    // until it is back, then opens it at its new address.
    void unpluggedThenTryAgain_data() { addChipRows(); }
    void unpluggedThenTryAgain()
    {
        QFETCH(Chip, chip);
        EmulatedUsbAdapter &usb = chosen(chip);
        writeRegister(*m_ports, "spi 1");
        const int address = usb.device();

        usb.unplug();
        writeRegister(*m_ports, "spi 1");
        QCOMPARE(m_ports->DlPortReadPortUshort(889) & 0x40, 0x40); // the simulated port's BLINK
        QCOMPARE(m_told.size(), size_t(1));
        QCOMPARE(m_told[0].failure(), PortFailure::Lost);
        const QString lost = failureText(m_told[0]);
        QVERIFY2(lost.startsWith("USB adapter " + adapterName(chip) + ": unplugged — plug it in again")
                     && lost.contains("Try again") && !lost.contains("all fine"),
                 qPrintable(lost));
        QCOMPARE(chooser().choice(888)->backendName, std::string("simulated"));

        QVERIFY(chooser().retryIfFailed(888));
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::NoPort);
        const QString notFound = failureText(*chooser().choice(888));
        QVERIFY2(notFound.contains("FT1ABC: not found — plug it in"), qPrintable(notFound));

        usb.plugIn();
        QVERIFY(chooser().retryIfFailed(888));
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
        QCOMPARE(chooser().choice(888)->backendName, backendName(chip));
        QCOMPARE(usb.device(), address + 1);
        QVERIFY(usb.claimed());
        writeRegister(*m_ports, "spi 1");
        QCOMPARE(usb.bulkWrites().size(), size_t(2));
        QCOMPARE(chooser().choice(888)->failure(), PortFailure::None);
    }
};

int main(int argc, char **argv)
{
    runWithUmockdevPreload(argv);
    QCoreApplication app(argc, argv);
    TestUsbLibftdi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_usb_libftdi.moc"
