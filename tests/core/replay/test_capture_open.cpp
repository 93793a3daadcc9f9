// Opening a capture: the format found from the content whatever the name says, and what cannot be read told with what to do.
#include "capture_reading.h"
#include "session_files.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks how a capture's format is recognised, which inputs are refused and with what words, and
// how sample rate text is parsed. Most checks are tables: a _data method fills the rows and Qt
// Test runs the method of the same name once for each. The captures are built in the test, written
// to temporary files or fed through a pipe, and read whole, so a row passes only if the outcome
// matches after the full path from opening to reading.
class TestCaptureOpen : public QObject
{
    Q_OBJECT

private slots:
    // The content decides; a misleading suffix changes nothing.
    void formatByContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        const QByteArray vcd = "$var wire 1 a clk $end $enddefinitions $end #0 1a";
        const QByteArray csv = "Time [s],clk\n0,1\n";
        QTest::newRow("VCD named .vcd") << vcd << "a.vcd"
                                        << "VCD";
        QTest::newRow("VCD named .csv") << vcd << "a.csv"
                                        << "VCD";
        QTest::newRow("CSV named .vcd") << csv << "a.vcd"
                                        << "CSV";
        QTest::newRow("CSV with no suffix") << csv << "capture"
                                            << "CSV";
        // One column is a CSV only where the name says so.
        QTest::newRow("one column named .csv") << QByteArray("clk\n0\n1\n") << "a.csv"
                                               << "CSV";
    }
    // Opening alone is not enough: the row must also yield at least one change, so a format
    // recognised but read as nothing fails.
    void formatByContent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        CaptureOptions options;
        options.sampleRateHz = 1000; // for the CSV of one column, which has no time
        const CaptureRead r = readBytes(bytes, name, options);
        QVERIFY2(r.opened, qPrintable(r.problemText()));
        // QTEST compares with the current row's "format" column, so the name here must match the
        // one in the _data method.
        QTEST(QString::fromStdString(r.header.format), "format");
        QVERIFY(!r.changes.empty());
    }

    // The archive is named .dat, so the suffix gives no hint that it holds a session.
    void sessionByContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("capture.dat");
        // A unit size of 1 makes the chunk's single byte one whole sample, with D0 high.
        QVERIFY(
            writeZip(path, session("[device 1]\nprobe1=D0\nsamplerate=1 kHz\nunitsize=1\n", {{"logic-1-1", "\x01"}})));
        const CaptureRead r = readFile(path);
        QVERIFY2(r.opened, qPrintable(r.problemText()));
        QCOMPARE(r.header.format, std::string("sigrok session"));
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        // Compared whole, so a change in the program's wording must be made here too.
        const QString notCapture = "not a capture this program reads (VCD, sigrok session .sr or CSV); a logic "
                                   "analyser's program can convert to VCD (sigrok-cli -i FILE -O vcd)";
        QTest::newRow("empty") << QByteArray() << "a.vcd"
                               << "the capture is empty";
        // The explicit length of 10 keeps the trailing zero bytes, which would otherwise end the
        // string. The literal is split after \x7f because the E of ELF is a hex digit and would be
        // taken into the escape.
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0",
                                              10)
                                << "a.vcd" << notCapture;
        QTest::newRow("text") << QByteArray("just some words\nand more\n") << "notes.txt" << notCapture;
        // A suffix of another program's format earns no message of its own.
        QTest::newRow("text named .sal") << QByteArray("words\n") << "x.sal" << notCapture;
    }
    void unreadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const CaptureRead r = readBytes(bytes, name);
        QVERIFY(!r.opened);
        QTEST(r.problemText(), "problem");
        // From a pipe the same.
        QTEST(readThroughPipe(bytes, name).problemText(), "problem");
    }

    void notAFile()
    {
        // These paths are read directly, since readBytes can only make regular files.
        QTemporaryDir dir;
        QCOMPARE(readFile(dir.path()).problemText(), QString("a folder, not a capture file"));
        // The system's own text for a missing file, so it is expected without any wording of the
        // program's.
        QCOMPARE(readFile(dir.filePath("none.vcd")).problemText(), QString("No such file or directory"));
        // A device that never ends is looked at for a block, then refused.
        QCOMPARE(readFile("/dev/zero").problemText().left(28), QString("not a capture this program r"));
    }

    void sampleRates_data()
    {
        QTest::addColumn<QString>("text");
        // Zero can serve as the mark for refusal because a rate of zero is itself refused.
        QTest::addColumn<quint64>("hz"); // 0: refused
        QTest::newRow("24 MHz") << "24 MHz" << quint64(24'000'000);
        QTest::newRow("1 GHz") << "1 GHz" << quint64(1'000'000'000);
        QTest::newRow("200 kHz") << "200 kHz" << quint64(200'000);
        // The space before the unit is optional and the number may have a fraction, as long as the
        // result is whole hertz: 2.5 times 1,000,000 is 2,500,000.
        QTest::newRow("2.5MHz") << "2.5MHz" << quint64(2'500'000);
        QTest::newRow("plain Hz") << "1000000" << quint64(1'000'000);
        QTest::newRow("500 Hz") << "500 Hz" << quint64(500);
        // The prefix may stand without Hz: 250 times 1000.
        QTest::newRow("250k") << "250k" << quint64(250'000);
        QTest::newRow("fraction of a Hz") << "0.5 Hz" << quint64(0);
        QTest::newRow("zero") << "0" << quint64(0);
        QTest::newRow("negative") << "-1 MHz" << quint64(0);
        QTest::newRow("word") << "fast" << quint64(0);
        // Case matters in the prefix: a small m is not taken for mega.
        QTest::newRow("milli") << "5 mHz" << quint64(0);
        // This is 2,000,000 times 1,000,000,000, or 2 followed by 15 zeros, which would fit in 64
        // bits; the refusal comes from a lower limit.
        QTest::newRow("too large") << "2000000 GHz" << quint64(0);
        QTest::newRow("empty") << "" << quint64(0);
    }
    void sampleRates()
    {
        QFETCH(QString, text);
        QFETCH(quint64, hz);
        uint64_t parsed = 0;
        QCOMPARE(parseSampleRate(text.toStdString(), &parsed), hz != 0);
        // For refused text only the return value is checked, so nothing is settled about what the
        // output then holds.
        if (hz)
            QCOMPARE(quint64(parsed), hz);
    }
};

int runCaptureOpenTests(int argc, char **argv)
{
    TestCaptureOpen tests;
    // qExec returns the number of failed tests, which main adds to the other suites' for the exit
    // code.
    return QTest::qExec(&tests, argc, argv);
}

#include "test_capture_open.moc"
