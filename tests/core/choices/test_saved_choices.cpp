// The saved hardware choices: written and read back, what the earlier version wrote, and a file or value of any kind, size or shape never blocking, growing or reaching hardware.
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"
#include "core/ports/direct_io/backend.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_systems.h"
#include "support/fake_usb_adapter.h"
#include "support/file_size_limit.h"
#include "support/ordinary_user.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(PortSelection)

namespace
{
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The program's backend list over every fake, the kernel listing parport0 at 0x378.
struct FakeMachine {
    FakeKernelPorts proc{{"parport0=888\t1912"}};
    QTemporaryDir dev;
    FakeUsbDevices usb{{"1-2=6014:0900:FT1ABC:Single RS232-HS:"}};
    PortBackendFactories backends() const
    {
        return standardPortBackends(fakePortSystems(proc.root(), dev.path().toStdString(), usb.root()));
    }
};
} // namespace

class TestSavedChoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for each test
    QString m_path;

private slots:
    void initTestCase()
    {
        // As both programs do at start: a file-size limit is then a failed write, not the end.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    void init()
    {
        resetFakeSystems();
        addFakeGpioChip(0);
        addFakeIoPort(0x378);
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath("kld-testbench/kld-testbench.conf");
    }

    // Each kind of choice comes back as it was saved, for its address only; automatic forgets it;
    // what else the file holds stays.
    void savedAndReadBack_data()
    {
        QTest::addColumn<PortSelection>("choice");
        QTest::newRow("a parallel port") << PortSelection{"ppdev", "/dev/parport0", {}};
        QTest::newRow("an adapter, its family remembered")
            << PortSelection{UsbBitBangFactory::Id, "FT1ABC/A", "family=FT232H"};
        QTest::newRow("an adapter without a serial number") << PortSelection{UsbBitBangFactory::Id, "@1-2.3/B", {}};
        QTest::newRow("GPIO lines") << PortSelection{GpioLinesFactory::Id, "/dev/gpiochip1",
                                                     "lines=5,6,13,19,26,21;i2c=open-drain"};
        QTest::newRow("the simulated port") << PortSelection{SimulatedPort::Id, {}, {}};
        QTest::newRow("a value with quotes and backslashes")
            << PortSelection{"some-backend", "a \"quoted\" \\ name", " spaced ;=, "};
    }
    void savedAndReadBack()
    {
        QFETCH(PortSelection, choice);
        SavedChoices saved(m_path.toStdString());
        QVERIFY(saved.read(Lpt1Address).choice.automatic()); // no file yet
        QVERIFY(!saved.fileProblem().failed());
        writeFile(m_path, "[other]\nkept=yes\n");
        QVERIFY(!saved.save(Lpt2Address, {"ppdev", "/dev/parport1", {}}).failed());
        QVERIFY(!saved.save(Lpt1Address, choice).failed());
        const SavedChoices::Read read = saved.read(Lpt1Address);
        QVERIFY(!read.problem.failed());
        QCOMPARE(read.choice, choice);
        QCOMPARE(saved.read(Lpt2Address).choice, (PortSelection{"ppdev", "/dev/parport1", {}}));
        QVERIFY(fileBytes(m_path).startsWith("[other]\nkept=yes\n"));
        QVERIFY(!saved.save(Lpt1Address, {}).failed());
        QVERIFY(saved.read(Lpt1Address).choice.automatic());
        QCOMPARE(saved.read(Lpt2Address).choice.device, std::string("/dev/parport1"));
    }

    // A choice is written by the one safe replace the font file uses: a write that cannot
    // complete (a file-size limit, as a full disk) keeps the earlier file and its choices and says
    // why; a folder that takes no new file has the file rewritten in place.
    void writeThatCannotCompleteKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<int>("error"); // 0: saved
        QTest::newRow("file-size limit") << false << qint64(40) << EFBIG;
        QTest::newRow("file-size limit in a read-only folder") << true << qint64(40) << EFBIG;
        QTest::newRow("read-only folder: rewritten in place") << true << qint64(0) << 0;
    }
    void writeThatCannotCompleteKeepsTheEarlierFile()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(qint64, sizeLimit);
        QFETCH(int, error);
        const QString folder = QFileInfo(m_path).path();
        const QByteArray earlier = "[ports]\n0x278\\backend=ppdev\n0x278\\device=/dev/parport1\n";
        writeFile(m_path, earlier);
        for (const QString &path : {m_dir->path(), folder, m_path})
            QVERIFY(giveToOrdinaryUser(path));
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const auto inodeOf = [this] {
            struct stat st {
            };
            return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t inode = inodeOf();
        const std::string path = m_path.toStdString();
        const std::optional<std::string> outcome = asOrdinaryUser([&] {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(rlim_t(sizeLimit));
            SavedChoices saved(path);
            const PortFault f = saved.save(
                Lpt1Address, {GpioLinesFactory::Id, "/dev/gpiochip0", "lines=5,6,13,19,26,21;i2c=open-drain"});
            return std::to_string(int(f.problem)) + '\n' + std::to_string(f.error) + '\n' + f.device + '\n' + f.detail;
        });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(outcome);
        const QStringList fields = QString::fromStdString(*outcome).split('\n');
        QCOMPARE(fields.size(), 4);
        SavedChoices saved(path);
        QCOMPARE(saved.read(Lpt2Address).choice, (PortSelection{"ppdev", "/dev/parport1", {}}));
        if (error) {
            QCOMPARE(PortProblem(fields[0].toInt()), PortProblem::CallFailed);
            QCOMPARE(fields[1].toInt(), error);
            QCOMPARE(fields[2], m_path);
            QCOMPARE(fields[3], readOnlyFolder ? QString("rewriting in place") : QString("writing"));
            QCOMPARE(fileBytes(m_path), earlier);
            QVERIFY(saved.read(Lpt1Address).choice.automatic());
        } else {
            QCOMPARE(PortProblem(fields[0].toInt()), PortProblem::None);
            QCOMPARE(saved.read(Lpt1Address).choice.device, std::string("/dev/gpiochip0"));
            QCOMPARE(inodeOf(), inode); // the same file, rewritten
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"kld-testbench.conf"});
    }

    // The file as the earlier version of the program wrote it (QSettings, the device text
    // carrying a GPIO choice's settings) is read, in today's form.
    void readsWhatTheEarlierVersionWrote_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("device");
        QTest::addColumn<PortSelection>("today");
        QTest::newRow("GPIO lines") << GpioLinesFactory::Id
                                    << "chip=/dev/gpiochip0;lines=6,27,22,23,24,25;i2c=open-drain"
                                    << PortSelection{GpioLinesFactory::Id, "/dev/gpiochip0",
                                                     "lines=6,27,22,23,24,25;i2c=open-drain"};
        QTest::newRow("an adapter") << UsbBitBangFactory::Id << "FT1ABC/A"
                                    << PortSelection{UsbBitBangFactory::Id, "FT1ABC/A", {}};
        QTest::newRow("an adapter without a serial number")
            << UsbBitBangFactory::Id << "@1-2/A" << PortSelection{UsbBitBangFactory::Id, "@1-2/A", {}};
        QTest::newRow("a parallel port") << "ppdev"
                                         << "DEV/parport0" << PortSelection{"ppdev", "DEV/parport0", {}};
    }
    void readsWhatTheEarlierVersionWrote()
    {
        QFETCH(QString, backend);
        QFETCH(QString, device);
        QFETCH(PortSelection, today);
        FakeMachine machine;
        // The fake devices' folder stands for /dev.
        const QString dev = machine.dev.path();
        device.replace("DEV", dev);
        today.device = QString::fromStdString(today.device).replace("DEV", dev).toStdString();
        {
            QSettings earlier(m_path, QSettings::IniFormat);
            earlier.beginGroup("ports/0x378");
            earlier.setValue("backend", backend);
            earlier.setValue("device", device);
        }
        SavedChoices saved(m_path.toStdString());
        const SavedChoices::Read read = saved.read(Lpt1Address);
        QVERIFY(!read.problem.failed());
        QCOMPARE(QString::fromStdString(read.choice.device), device);
        TestBus ports(machine.backends());
        restoreSavedChoices(ports.chooser(), saved);
        QCOMPARE(ports.chooser().selection(Lpt1Address), today);
        QVERIFY(!ports.chooser().choice(Lpt1Address)->notice.failed());
    }

    // A settings file that is not a regular file is never opened (a named pipe would block the
    // start), never written over, and told with the choice for each address; Automatic serves.
    void aFileThatIsNotRegular_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("a named pipe") << "fifo"
                                      << "is not a regular file (a named pipe)";
        QTest::newRow("a directory") << "dir"
                                     << "is not a regular file (a directory)";
        QTest::newRow("a device") << "device"
                                  << "is not a regular file (a character device)";
    }
    void aFileThatIsNotRegular()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        QVERIFY(QDir().mkpath(m_dir->filePath("kld-testbench")));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        else if (kind == "dir")
            QVERIFY(QDir().mkpath(m_path));
        else
            QVERIFY(QFile::link("/dev/null", m_path));
        SavedChoices saved(m_path.toStdString());
        FakeMachine machine;
        TestBus ports(machine.backends());
        restoreSavedChoices(ports.chooser(), saved);
        for (const int32_t base : {Lpt1Base, Lpt2Base}) {
            const PortChoice *choice = ports.chooser().choice(base);
            QVERIFY(choice);
            QCOMPARE(choice->notice.problem, PortProblem::SavedChoicesFileUnusable);
            const QString line = QString::fromStdString(portStatusLine(*choice, ActionWords::window()));
            QVERIFY2(line.contains("The saved choice for " + QString::fromStdString(portAddressName(base))
                                   + " could not be read: " + m_path + " " + words)
                         && line.contains("neither read nor written over"),
                     qPrintable(line));
        }
        QVERIFY(ports.chooser().selection(Lpt1Address).automatic());
        QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, std::string("ppdev")); // Automatic serves
        // Never written over: saving is refused and the thing stays what it was.
        QCOMPARE(saved.save(Lpt1Address, {"ppdev", "/dev/parport0", {}}).problem,
                 PortProblem::SavedChoicesFileUnusable);
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &st), 0);
        QVERIFY(!S_ISREG(st.st_mode));
    }

    // What is read is bounded: a file larger than saved choices ever are is not read at all, and
    // a value longer than its kind ever is, or of another shape, is not used. Each is told as the
    // saved choice that could not be read, and Automatic serves.
    void hugeOrMisshapenValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("words");
        const QByteArray huge(50 * 1024 * 1024, 'A');
        QTest::newRow("a 50 MiB device value")
            << QByteArray("[ports]\n0x378\\backend=ppdev\n0x378\\device=") + huge
            << int(PortProblem::SavedChoicesFileUnusable) << "is SIZE bytes, more than saved choices ever take";
        QTest::newRow("a device value longer than a device name")
            << QByteArray("[ports]\n0x378\\backend=ppdev\n0x378\\device=") + QByteArray(60000, 'A')
            << int(PortProblem::SavedChoiceUnreadable) << "its device value is 60000 characters long";
        QTest::newRow("settings longer than any")
            << QByteArray("[ports]\n0x378\\backend=gpio-lines\n0x378\\device=/dev/"
                          "gpiochip0\n0x378\\settings=")
                   + QByteArray(600, '1')
            << int(PortProblem::SavedChoiceUnreadable) << "its settings value is 600 characters long";
        QTest::newRow("a value of another type")
            << QByteArray("[ports]\n0x378\\backend=ppdev\n0x378\\device=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n")
            << int(PortProblem::SavedChoiceUnreadable) << "its device value is out of shape";
        QTest::newRow("a list") << QByteArray(
            "[ports]\n0x378\\backend=ppdev\n0x378\\device=/dev/parport0, /dev/parport1\n")
                                << int(PortProblem::SavedChoiceUnreadable) << "its device value is out of shape";
        QTest::newRow("a backend id of another shape")
            << QByteArray("[ports]\n0x378\\backend=GPIO lines!\n0x378\\device=/dev/gpiochip0\n")
            << int(PortProblem::SavedChoiceUnreadable) << "its backend value is out of shape";
        QTest::newRow("a device without its backend")
            << QByteArray("[ports]\n0x378\\device=/dev/parport0\n") << int(PortProblem::SavedChoiceUnreadable)
            << "its backend value is out of shape";
        QTest::newRow("an unclosed quote")
            << QByteArray("[ports]\n0x378\\backend=ppdev\n0x378\\device=\"/dev/parport0\n")
            << int(PortProblem::SavedChoiceUnreadable) << "its device value is out of shape";
    }
    void hugeOrMisshapenValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, problem);
        QFETCH(QString, words);
        words.replace("SIZE", QString::number(file.size()));
        QVERIFY(QDir().mkpath(m_dir->filePath("kld-testbench")));
        writeFile(m_path, file);
        SavedChoices saved(m_path.toStdString());
        FakeMachine machine;
        TestBus ports(machine.backends());
        restoreSavedChoices(ports.chooser(), saved);
        const PortChoice *choice = ports.chooser().choice(Lpt1Address);
        QVERIFY(choice);
        QCOMPARE(int(choice->notice.problem), problem);
        const QString line = QString::fromStdString(portStatusLine(*choice, ActionWords::window()));
        QVERIFY2(line.contains("The saved choice for LPT1 could not be read") && line.contains(words),
                 qPrintable(line));
        QVERIFY(ports.chooser().selection(Lpt1Address).automatic());
        QCOMPARE(choice->factoryId, std::string("ppdev")); // Automatic serves
        QCOMPARE(fakePpdev().openedPath, machine.dev.path().toStdString() + "/parport0");
    }

    // A saved device or settings out of the shape its backend writes is never opened: no file
    // outside /dev/gpiochipN, no I/O port but the address's own, no number out of range. Told as
    // the saved choice that could not be read; Automatic serves.
    void outOfShapeIsNeverOpened_data()
    {
        QTest::addColumn<PortSelection>("saved");
        QTest::addColumn<QString>("value");
        QTest::newRow("a GPIO chip out of /dev")
            << PortSelection{GpioLinesFactory::Id, "../../../../../etc/passwd", {}} << "device";
        QTest::newRow("a GPIO chip, the earlier form")
            << PortSelection{GpioLinesFactory::Id, "chip=../../../../../etc/passwd;lines=1,2,3,4,5,6", {}} << "device";
        QTest::newRow("a GPIO line out of range")
            << PortSelection{GpioLinesFactory::Id, "/dev/gpiochip0", "lines=99999999999,1,2,3,4,5"} << "settings";
        QTest::newRow("direct I/O at 0x80") << PortSelection{"direct-io", "0x80", {}} << "device";
        QTest::newRow("direct I/O far out of range")
            << PortSelection{"direct-io", "0x7fffffffffffffff", {}} << "device";
        QTest::newRow("direct I/O at the other address") << PortSelection{"direct-io", "0x278", {}} << "device";
        QTest::newRow("a parallel port out of /dev") << PortSelection{"ppdev", "/etc/passwd", {}} << "device";
        QTest::newRow("an adapter named as a path") << PortSelection{UsbBitBangFactory::Id, "../x/A", {}} << "device";
        QTest::newRow("an adapter's channel E") << PortSelection{UsbBitBangFactory::Id, "FT1ABC/E", {}} << "device";
        QTest::newRow("an adapter's family unknown")
            << PortSelection{UsbBitBangFactory::Id, "FT1ABC/A", "family=FT9000"} << "settings";
    }
    void outOfShapeIsNeverOpened()
    {
        QFETCH(PortSelection, saved);
        QFETCH(QString, value);
        SavedChoices choices(m_path.toStdString());
        QVERIFY(!choices.save(Lpt1Address, saved).failed());
        FakeMachine machine;
        TestBus ports(machine.backends());
        fakePpdev() = {};
        fakePpdev().openErrno = ENOENT; // no parallel port: Automatic finds direct I/O, at 0x378 only
        restoreSavedChoices(ports.chooser(), choices);
        const PortChoice *choice = ports.chooser().choice(Lpt1Address);
        QVERIFY(choice);
        QCOMPARE(choice->notice.problem, PortProblem::SavedChoiceUnreadable);
        QCOMPARE(QString::fromStdString(choice->notice.detail), value);
        QVERIFY(ports.chooser().selection(Lpt1Address).automatic());
        QVERIFY(fakeGpio().opened.empty());
        QCOMPARE(fakeUsb().opened, 0);
        QCOMPARE(fakePortIo().granted, std::vector<unsigned long>{0x378}); // Automatic's direct I/O, nothing else
        QCOMPARE(fakePpdev().openedPath, machine.dev.path().toStdString() + "/parport0");
        // The port access refuses it too, whoever selects it.
        ports.chooser().select(Lpt1Address, saved);
        QCOMPARE(ports.chooser().choice(Lpt1Address)->notice.problem, PortProblem::ChoiceOutOfShape);
        QVERIFY(fakeGpio().opened.empty());
        QCOMPARE(fakeUsb().opened, 0);
        QCOMPARE(fakePortIo().granted, std::vector<unsigned long>{0x378});
    }
};

int runSavedChoiceTests(int argc, char **argv)
{
    TestSavedChoice tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_saved_choices.moc"
