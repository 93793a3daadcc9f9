// The mappings remembered per capture file: kept across readers, the most recent first, every line checked, a file that is not ours left alone.
#include "core/replay/remembered_mappings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <string>

class TestRememberedMappings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::string path(const char *name = "replay-mappings.conf") const { return m_dir.filePath(name).toStdString(); }

    static void writeFile(const std::string &path, const QByteArray &bytes)
    {
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // What one store remembers another reads back, whatever the path and the channel names hold
    // (tabs, line breaks, backslashes, other control characters, UTF-8), and the sample rate given
    // to a capture that names none; the folder of the last capture with it; a capture remembered
    // again moves to the front with its new mapping.
    void remembersAcrossStores()
    {
        const std::string file = path("across.conf");
        const std::string odd = "/captures/tab\there/new\nline/back\\slash/bell\x07/µs board.sr";
        const RememberedMapping first{"clk=D0,din=D1,load=D2", 3, 0};
        const RememberedMapping second{"scl=top.i2c\tscl,sda=SDA\\x", 0, 16, 24'000'000};
        {
            RememberedMappings store(file);
            QCOMPARE(store.remember("/captures/a.vcd", first), std::string());
            QCOMPARE(store.remember(odd, second), std::string());
        }
        RememberedMappings again(file);
        QCOMPARE(again.find("/captures/a.vcd"), std::optional<RememberedMapping>(first));
        QCOMPARE(again.find(odd), std::optional<RememberedMapping>(second));
        QCOMPARE(again.folder(), odd.substr(0, odd.rfind('/')));
        QVERIFY(!again.find("/captures/b.vcd"));
        const RememberedMapping changed{"clk=D4,din=D5,load=D6", 16, 2};
        QCOMPARE(again.remember("/captures/a.vcd", changed), std::string());
        QCOMPARE(RememberedMappings(file).find("/captures/a.vcd"), std::optional<RememberedMapping>(changed));
        QCOMPARE(RememberedMappings(file).folder(), std::string("/captures"));
        // Each capture once, the most recent first, one line each.
        QFile f(QString::fromStdString(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // heading, folder, two captures, the empty rest
        QVERIFY(lines[2].startsWith("capture\t/captures/a.vcd\t16\t2\t"));
        QCOMPARE(lines[2].count('\t'), 4); // no rate: the line earlier versions read
        QVERIFY(lines[3].startsWith("capture\t/captures/tab\\there/new\\nline/back\\\\slash/bell\\x07/"));
        QVERIFY(lines[3].endsWith("\t24000000"));
        QCOMPARE(QFileInfo(f).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // Only the latest captures are kept: the oldest beyond the limit is forgotten.
    void forgetsTheOldest()
    {
        RememberedMappings store(path("oldest.conf"));
        for (size_t k = 0; k <= RememberedMappings::MaxCaptures; ++k)
            QCOMPARE(store.remember("/c/" + std::to_string(k) + ".vcd", {"clk=a,din=b,load=c", int(k % 17), 0}),
                     std::string());
        QVERIFY(!store.find("/c/0.vcd"));
        QVERIFY(store.find("/c/1.vcd"));
        QCOMPARE(store.find(std::string("/c/") + std::to_string(RememberedMappings::MaxCaptures) + ".vcd")->chainLength,
                 int(RememberedMappings::MaxCaptures % 17));
    }

    // A line out of shape is left out and the lines around it still count.
    void linesOutOfShape_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("a chain of 17") << QByteArray("capture\t/c/x.vcd\t17\t0\tclk=a");
        QTest::newRow("a negative count") << QByteArray("capture\t/c/x.vcd\t-1\t0\tclk=a");
        QTest::newRow("a count of three digits") << QByteArray("capture\t/c/x.vcd\t003\t0\tclk=a");
        QTest::newRow("a field missing") << QByteArray("capture\t/c/x.vcd\t1\tclk=a");
        QTest::newRow("a field too many") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\tmore");
        QTest::newRow("an escape that is none") << QByteArray("capture\t/c/x\\q.vcd\t1\t0\tclk=a");
        QTest::newRow("a half escape") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\\x4");
        QTest::newRow("a raw control character") << QByteArray("capture\t/c/x\x01.vcd\t1\t0\tclk=a");
        QTest::newRow("an empty path") << QByteArray("capture\t\t1\t0\tclk=a");
        QTest::newRow("a path too long") << "capture\t/" + QByteArray(5000, 'p') + "\t1\t0\tclk=a";
        QTest::newRow("a mapping too long") << "capture\t/c/x.vcd\t1\t0\t" + QByteArray(3000, 'm');
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe capture\t\x00", 10);
        QTest::newRow("a rate of 0 Hz") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\t0");
        QTest::newRow("a rate with its unit") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\t1MHz");
        QTest::newRow("a rate above 1 PHz") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\t1000000000000001");
        QTest::newRow("a field after the rate") << QByteArray("capture\t/c/x.vcd\t1\t0\tclk=a\t1000\t0");
    }

    void linesOutOfShape()
    {
        QFETCH(QByteArray, line);
        const std::string file = path("shape.conf");
        writeFile(file, "capture\t/c/before.vcd\t2\t0\tclk=a,din=b,load=c\n" + line
                            + "\ncapture\t/c/after.vcd\t0\t4\tscl=s,sda=d\r\n");
        RememberedMappings store(file);
        QCOMPARE(store.fileProblem(), std::string());
        QVERIFY(!store.find("/c/x.vcd"));
        QCOMPARE(store.find("/c/before.vcd")->chainLength, 2);
        QCOMPARE(store.find("/c/after.vcd")->map, std::string("scl=s,sda=d"));
        // Writing again keeps the good lines and drops the bad one.
        QCOMPARE(store.remember("/c/new.vcd", {"clk=a,din=b,load=c", 1, 1}), std::string());
        QVERIFY(store.find("/c/before.vcd") && store.find("/c/after.vcd"));
    }

    // Something at the path that is not a file of ours is neither read nor written over: a named
    // pipe (the open would block), a file larger than ours ever are, a folder.
    void notOurs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("too large") << "large";
        QTest::newRow("folder") << "folder";
    }

    void notOurs()
    {
        QFETCH(QString, kind);
        const std::string file = path(qPrintable("not-ours-" + kind));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
        else if (kind == "large")
            writeFile(file, QByteArray(int(RememberedMappings::MaxFileBytes) + 1, '#'));
        else
            QVERIFY(QDir().mkpath(QString::fromStdString(file)));
        RememberedMappings store(file);
        QVERIFY(!store.fileProblem().empty());
        QVERIFY(!store.find("/c/x.vcd"));
        QCOMPARE(store.folder(), std::string());
        const std::string refused = store.remember("/c/x.vcd", {"clk=a,din=b,load=c", 1, 0});
        QVERIFY2(refused.find(file) != std::string::npos, refused.c_str());
        QVERIFY(!store.rememberFolder("/c").empty());
        struct stat st {
        };
        QCOMPARE(::lstat(file.c_str(), &st), 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(st.st_mode));
        else if (kind == "large")
            QCOMPARE(st.st_size, off_t(RememberedMappings::MaxFileBytes + 1));
        else
            QVERIFY(S_ISDIR(st.st_mode));
    }

    // What is not a mapping to remember is refused before the file is touched.
    void refusesWhatIsNoMapping()
    {
        const std::string file = path("refused.conf");
        RememberedMappings store(file);
        QVERIFY(!store.remember("", {"clk=a", 0, 0}).empty());
        QVERIFY(!store.remember("/c/x.vcd", {"clk=a", 17, 0}).empty());
        QVERIFY(!store.remember("/c/x.vcd", {"clk=a", 0, 0, 1'000'000'000'000'001}).empty());
        QVERIFY(!store.remember("/c/x.vcd", {std::string(RememberedMappings::MaxMapLength + 1, 'm'), 0, 0}).empty());
        QVERIFY(!QFile::exists(QString::fromStdString(file)));
        // A folder alone is remembered without any capture.
        QCOMPARE(store.rememberFolder("/home/me/captures"), std::string());
        QCOMPARE(RememberedMappings(file).folder(), std::string("/home/me/captures"));
    }
};

int runRememberedMappingsTests(int argc, char **argv)
{
    TestRememberedMappings t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_remembered_mappings.moc"
