// Port sequences of the register write, and the choice of port backend.
#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/ports/port_access.h"
#include "support/port_recorder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace
{

// Fake system calls: what each call answers is set per test.
struct FakeSys {
    int openErrno = 0;
    unsigned long failRequest = 0;
    int failErrno = 0;
    int writeErrno = 0;
    uint8_t status = 0x78;
    std::vector<uint8_t> written;
    std::string openedPath;
} g_fake;

int fakeOpen(const char *path, int)
{
    g_fake.openedPath = path;
    if (g_fake.openErrno) {
        errno = g_fake.openErrno;
        return -1;
    }
    return 42;
}
int fakeIoctl(int, unsigned long request, void *arg)
{
    if (request == g_fake.failRequest) {
        errno = g_fake.failErrno;
        return -1;
    }
    if (request == PPWDATA) {
        if (g_fake.writeErrno) {
            errno = g_fake.writeErrno;
            return -1;
        }
        g_fake.written.push_back(*static_cast<unsigned char *>(arg));
    }
    if (request == PPRSTATUS)
        *static_cast<unsigned char *>(arg) = g_fake.status;
    if (request == PPRCONTROL)
        *static_cast<unsigned char *>(arg) = 0x0C;
    return 0;
}
int fakeClose(int) { return 0; }
const PpdevSystem kFakeSys{fakeOpen, fakeIoctl, fakeClose};

std::vector<uint8_t> bits(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

} // namespace

class TestBus : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        useSimulatedPort();
        loadBusDefaults();
        g_fake = FakeSys{};
    }

    void spiExampleFrameIsExact()
    {
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        // CS; address 0x20; data 0x53; clock low; CS rises.
        const std::vector<uint8_t> expected = bits(
            {2, 0, 1, 0, 1, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 0, 1, 4, 5, 0, 1, 0, 1, 4, 5, 4, 5, 0, 2});
        QCOMPARE(rec.values(), expected);
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 888);
    }

    void frameLengthsAndWords_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<int>("expectedWrites");
        QTest::addColumn<QStringList>("expectedWords"); // SPI: words in shift order; I2C: slave bytes
        const QString op = "0000000011111111", w = "0010000001010011";
        QTest::newRow("spi 1 chip") << true << 1 << 1 << false << 35 << QStringList{w};
        QTest::newRow("spi 3 chips driver 2") << true << 3 << 2 << false << 99 << QStringList{op, w, op};
        QTest::newRow("spi driver beyond chain") << true << 2 << 5 << false << 67 << QStringList{op, op};
        QTest::newRow("spi 16 chips global") << true << 16 << 1 << true << 515 << QStringList(16, w);
        QTest::newRow("spi 16 chips driver 1") << true << 16 << 1 << false << 515 << (QStringList(15, op) << w);
        QTest::newRow("i2c driver 1") << false << 1 << 1 << false << 85 << QStringList{"A0"};
        QTest::newRow("i2c driver 3") << false << 4 << 3 << false << 85 << QStringList{"A4"};
        QTest::newRow("i2c driver 16") << false << 16 << 16 << false << 85 << QStringList{"BE"};
        QTest::newRow("i2c driver 0 has no slave") << false << 16 << 0 << false << 0 << QStringList{};
        QTest::newRow("i2c driver 17 has no slave") << false << 16 << 17 << false << 0 << QStringList{};
        QTest::newRow("i2c global 2") << false << 2 << 1 << true << 170 << QStringList{"A0", "A2"};
        QTest::newRow("i2c global 16") << false << 16 << 7 << true << 1360
                                       << QStringList{"A0", "A2", "A4", "A6", "A8", "AA", "AC", "AE",
                                                      "B0", "B2", "B4", "B6", "B8", "BA", "BC", "BE"};
    }
    void frameLengthsAndWords()
    {
        QFETCH(bool, spi);
        QFETCH(int, count);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(int, expectedWrites);
        QFETCH(QStringList, expectedWords);
        BusState &b = busState();
        b.SpiSelected = spi;
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        const std::vector<uint8_t> values = rec.values();
        QCOMPARE(int(values.size()), expectedWrites);
        QStringList got;
        if (spi) {
            for (const std::string &word : spiWords(values))
                got << QString::fromStdString(word);
        } else {
            for (const auto &t : i2cTransactions(values)) {
                QCOMPARE(t.size(), size_t(3));
                QCOMPARE(t[1], uint8_t(0x20));
                QCOMPARE(t[2], uint8_t(0x53));
                got << QString::asprintf("%02X", t[0]);
            }
        }
        QCOMPARE(got, expectedWords);
        // Lines 5..7 are never driven; SPI leaves the I2C lines released, I2C keeps chip select
        // high; every frame ends with only chip select high.
        for (uint8_t v : values) {
            QVERIFY2((v & 0xE0) == 0 && v <= 26, qPrintable(QString::number(v)));
            QVERIFY2(spi ? (v & 0x18) == 0 : (v & 0x02) != 0, qPrintable(QString::number(v)));
        }
        if (!values.empty())
            QCOMPARE(values.back(), uint8_t(2));
    }

    void i2cTransactionIsExact()
    {
        busState().SpiSelected = false;
        PortRecorder rec;
        WriteDriverRegister("00000000", "11111111", 1, false);
        const std::vector<uint8_t> v = rec.values();
        QCOMPARE(v.size(), size_t(85));
        // START, the slave byte's first bit (1: data released), its second (0: data held low), ..., STOP.
        QCOMPARE(std::vector<uint8_t>(v.begin(), v.begin() + 8), bits({18, 26, 10, 2, 10, 26, 18, 26}));
        QCOMPARE(std::vector<uint8_t>(v.end() - 2, v.end()), bits({18, 2}));
        // Ninth clock after the slave byte holds data low.
        QCOMPARE(std::vector<uint8_t>(v.begin() + 26, v.begin() + 29), bits({26, 18, 26}));
    }

    void slaveByteFollowsTheAddressPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("driver");
        QTest::addColumn<int>("slaveByte");
        QTest::newRow("default, driver 3") << "1010000x" << 3 << 0xA4;
        QTest::newRow("other high bits") << "0110000x" << 1 << 0x60;
        QTest::newRow("only '1' counts") << "x11" << 16 << 0x7E;
        QTest::newRow("short pattern") << "1" << 2 << 0x82;
    }
    void slaveByteFollowsTheAddressPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(int, driver);
        QFETCH(int, slaveByte);
        busState().SpiSelected = false;
        busState().I2cAddressPattern = pattern.toStdString();
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", int16_t(driver), false);
        QCOMPARE(int(i2cTransactions(rec.values()).at(0).at(0)), slaveByte);
    }

    void shortAndOddDataTexts_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("byte");
        QTest::newRow("1x1") << "1x1" << 0xA0;
        QTest::newRow("empty") << "" << 0x00;
        QTest::newRow("1") << "1" << 0x80;
        QTest::newRow("ninth ignored") << "000000001" << 0x00;
        QTest::newRow("2s are zeros") << "22222221" << 0x01;
    }
    void shortAndOddDataTexts()
    {
        QFETCH(QString, data);
        QFETCH(int, byte);
        const std::string text = data.toStdString();
        for (bool spi : {true, false}) {
            busState().SpiSelected = spi;
            PortRecorder rec;
            WriteDriverRegister("00100000", text, 1, false);
            const int got = spi ? std::stoi(spiWords(rec.values()).at(0).substr(8), nullptr, 2)
                                : i2cTransactions(rec.values()).at(0).at(2);
            QCOMPARE(got, byte);
        }
    }

    void writesFollowThePortAddress()
    {
        busState().PortAddress = 632;
        PortRecorder rec;
        WriteDriverRegister("00000001", "00000000", 1, false);
        QCOMPARE(rec.writes.size(), size_t(35));
        for (const PortWrite &w : rec.writes)
            QCOMPARE(w.address, 632);
    }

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
        QTemporaryDir proc, dev;
        for (const QString &entry : procEntries) {
            const QString name = entry.section('=', 0, 0);
            QVERIFY(QDir(proc.path()).mkpath(name));
            QFile f(proc.path() + "/" + name + "/base-addr");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(entry.section('=', 1).toUtf8() + "\n");
        }
        PortEnvironment env;
        env.procRoot = proc.path().toStdString();
        env.devDir = dev.path().toStdString();
        env.ppdev = &kFakeSys;
        env.allowDirectIo = false;
        PortAccess::instance().setEnvironment(env);
        PortAccess::instance().backendFor(base);
        const PortChoice *choice = PortAccess::instance().choice(base);
        QVERIFY(choice);
        QCOMPARE(QString::fromStdString(choice->device), dev.path() + "/" + device);
        QCOMPARE(QString::fromStdString(g_fake.openedPath), dev.path() + "/" + device);
        QCOMPARE(choice->failure, PortFailure::None);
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
    void failureReasons()
    {
        QFETCH(bool, kernelHasPort);
        QFETCH(int, openErrno);
        QFETCH(unsigned long, failRequest);
        QFETCH(int, failErrno);
        QFETCH(int, failure);
        QFETCH(QString, remedy);
        QTemporaryDir proc;
        if (kernelHasPort) {
            QVERIFY(QDir(proc.path()).mkpath("parport0"));
            QFile f(proc.path() + "/parport0/base-addr");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("888\t1912\n");
        }
        g_fake.openErrno = openErrno;
        g_fake.failRequest = failRequest;
        g_fake.failErrno = failErrno;
        PortEnvironment env;
        env.procRoot = proc.path().toStdString();
        env.devDir = "/nonexistent-dev";
        env.ppdev = &kFakeSys;
        env.allowDirectIo = false;
        PortAccess &access = PortAccess::instance();
        access.setEnvironment(env);
        std::vector<PortChoice> told;
        access.setFailureListener([&](const PortChoice &c) { told.push_back(c); });

        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(DlPortReadPortUshort(889) & 0x40, 0x40); // simulated: BLINK pulled up
        WriteDriverRegister("00100000", "01010011", 1, false);
        access.setFailureListener({});

        QCOMPARE(rec.writes.size(), size_t(70)); // writes go on, to the simulated port
        QVERIFY(g_fake.written.empty());
        QCOMPARE(told.size(), size_t(1)); // told once per address
        QCOMPARE(int(told[0].failure), failure);
        QCOMPARE(QString::fromStdString(told[0].backendName), QString("simulated"));
        const QString message = QString::fromStdString(portFailureMessage(told[0]));
        QVERIFY2(message.contains(remedy, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(message.contains("0x378") && message.contains("simulated port"), qPrintable(message));
    }

    void workingPortThenLost()
    {
        PortEnvironment env;
        env.procRoot = "/nonexistent-proc";
        env.devDir = "/dev-fake";
        env.ppdev = &kFakeSys;
        env.allowDirectIo = false;
        PortAccess &access = PortAccess::instance();
        access.setEnvironment(env);
        int toldCount = 0;
        PortFailure told = PortFailure::None;
        access.setFailureListener([&](const PortChoice &c) {
            ++toldCount;
            told = c.failure;
        });

        g_fake.status = 0x38; // BLINK low on the real port
        QCOMPARE(DlPortReadPortUshort(889) & 0xFF, 0x38);
        QCOMPARE(DlPortReadPortUshort(889) >> 8, 0x0C); // high byte: control register
        WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(g_fake.written.size(), size_t(35));
        QCOMPARE(QString::fromStdString(access.choice(888)->backendName), QString("ppdev /dev-fake/parport0"));
        QCOMPARE(toldCount, 0);

        g_fake.writeErrno = ENODEV; // unplugged
        PortRecorder rec;
        WriteDriverRegister("00100000", "01010011", 1, false);
        WriteDriverRegister("00100000", "01010011", 1, false);
        access.setFailureListener({});
        QCOMPARE(rec.writes.size(), size_t(70));
        QCOMPARE(toldCount, 1);
        QCOMPARE(told, PortFailure::Lost);
        QCOMPARE(access.choice(888)->backendName, std::string("simulated"));
    }

    void realPortWhenNamed()
    {
        const QByteArray device = qgetenv("KLD_TEST_PARPORT");
        if (device.isEmpty())
            QSKIP("set KLD_TEST_PARPORT=/dev/parportN to test a real port");
        PpdevBackend::OpenResult opened = PpdevBackend::open(device.toStdString());
        QVERIFY2(opened.backend, opened.step);
        opened.backend->writeData(2);
        QVERIFY(opened.backend->healthy());
        opened.backend->readStatusWord();
        QVERIFY(opened.backend->healthy());
    }
};

QTEST_GUILESS_MAIN(TestBus)
#include "test_bus.moc"
