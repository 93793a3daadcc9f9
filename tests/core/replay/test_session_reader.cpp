// The sigrok session reader: metadata, chunks in numeric order of any size, runs as one change, bounded reads of bad archives.
#include "capture_reading.h"
#include "session_files.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// Writes small sigrok session archives into a temporary directory, reads them back as captures and
// compares channels, level changes, time unit and problem texts with the expected ones. The
// helpers build the metadata and sample bytes, and tables of archives feed the slots that read
// them, which is why ZipEntries has to be a metatype. Valid archives must open and read to the end
// without a problem; refused ones must fail at opening; bad chunks must open and then fail while
// being read. The tests share the directory only, and each writes its file before reading it, so
// they can run in any order.
Q_DECLARE_METATYPE(ZipEntries)

namespace
{

QByteArray metadata(const QByteArray &device, const QByteArray &global = "[global]\nsigrok version=0.5.2\n")
{
    return global + "\n[device 1]\ncapturefile=logic-1\n" + device;
}

// Taking ints lets a row write 0xff, which would be a narrowing error in a list of signed char;
// the cast keeps the low eight bits. In one-byte samples bit 0 is probe1, so 0b100 has only probe3
// high.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b += char(v);
    return b;
}

} // namespace

class TestSessionReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes to the same path on each call, so a result has to be read out completely before the
    // next call, as readFile does here. The 5 is the span of changes asked for at a time: a
    // session with six changes needs more than one read.
    CaptureRead readSession(const ZipEntries &entries, const CaptureOptions &options = {}, bool stored = false)
    {
        const QString path = m_dir.filePath("s.sr");
        // QVERIFY returns without a value when it fails, which a function returning CaptureRead
        // cannot do, so a failed write ends the program.
        if (!writeZip(path, entries, stored))
            qFatal("cannot write the session");
        return readFile(path, options, 5);
    }

private slots:
    void sessions_data()
    {
        QTest::addColumn<ZipEntries>("entries");
        QTest::addColumn<QStringList>("channels");
        // Each line is sample index, channel and new level, and the first sample gives every
        // channel a line. In the first row CLK is bit 0 and reads 0 0 1 1 1 | 1 0 0 over the two
        // chunks: changes at 0, 2 and 6, and none where the second chunk begins.
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<quint64>("rate");
        // The index of the last sample, counted from 0 through all chunks: 5 + 3 samples end at 7,
        // whether or not a level changes there.
        QTest::addColumn<qint64>("lastTime");

        // Chunks of different sizes; probe 2 is disabled (unnamed), so its bit is no channel even
        // where it toggles; runs of equal samples are one change, also across a chunk's end.
        QTest::newRow("two chunks, a channel disabled")
            << session(metadata("total probes=3\nsamplerate=24 MHz\ntotal analog=0\nprobe1=CLK\nprobe3=DIN\n"
                                "unitsize=1\n"),
                       {{"logic-1-1", bytes({0b000, 0b010, 0b011, 0b011, 0b111})},
                        {"logic-1-2", bytes({0b111, 0b100, 0b000})}})
            << QStringList{"CLK", "DIN"}
            << QStringList{"0 CLK 0", "0 DIN 0", "2 CLK 1", "4 DIN 1", "6 CLK 0", "7 DIN 0"} << quint64(24'000'000)
            << qint64(7);
        // An older session: one chunk named as the capture file.
        QTest::newRow("single logic-1") << session(
            metadata("total probes=1\nsamplerate=1 GHz\nprobe1=SDA\nunitsize=1\n"),
            {{"logic-1", bytes({1, 1, 1, 0, 0, 1})}})
                                        << QStringList{"SDA"} << QStringList{"0 SDA 1", "3 SDA 0", "5 SDA 1"}
                                        << quint64(1'000'000'000) << qint64(5);
        // Chunk 10 comes after chunk 9, not after chunk 1; the archive's order does not count.
        QTest::newRow("numeric order") << session(
            metadata("total probes=1\nsamplerate=200 kHz\nprobe1=D0\nunitsize=1\n"), {{"logic-1-10", bytes({0})},
                                                                                      {"logic-1-2", bytes({0})},
                                                                                      {"logic-1-1", bytes({1})},
                                                                                      {"logic-1-3", bytes({1})},
                                                                                      {"logic-1-4", bytes({1})},
                                                                                      {"logic-1-5", bytes({1})},
                                                                                      {"logic-1-6", bytes({1})},
                                                                                      {"logic-1-7", bytes({1})},
                                                                                      {"logic-1-8", bytes({1})},
                                                                                      {"logic-1-9", bytes({1})}})
                                       << QStringList{"D0"} << QStringList{"0 D0 1", "1 D0 0", "2 D0 1", "9 D0 0"}
                                       << quint64(200'000) << qint64(9);
        // Two-byte samples, little-endian: probe 12 is bit 3 of the second byte.
        QTest::newRow("16 channels") << session(
            metadata("total probes=16\nsamplerate=500 Hz\nprobe1=D0\nprobe12=D11\nunitsize=2\n"),
            {{"logic-1-1", bytes({0x01, 0x00, 0x00, 0x08, 0xff, 0xf7, 0xfe, 0xff})}})
                                     << QStringList{"D0", "D11"}
                                     << QStringList{"0 D0 1", "0 D11 0", "1 D0 0", "1 D11 1",
                                                    "2 D0 1", "2 D11 0", "3 D0 0", "3 D11 1"}
                                     << quint64(500) << qint64(3);
        // Analog channels beside the logic ones are left out.
        QTest::newRow("analog ignored") << session(
            metadata("total probes=1\nsamplerate=1 MHz\ntotal analog=1\nprobe1=CS\nanalog2=A0\nunitsize=1\n"),
            {{"analog-1-2-1", QByteArray(64, '\x7f')}, {"logic-1-1", bytes({1, 0})}})
                                        << QStringList{"CS"} << QStringList{"0 CS 1", "1 CS 0"} << quint64(1'000'000)
                                        << qint64(1);
    }
    void sessions()
    {
        QFETCH(ZipEntries, entries);
        const CaptureRead r = readSession(entries);
        // Both are needed: a session can open and still meet a problem later, when its chunks are
        // read.
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.format, std::string("sigrok session"));
        // The writer is put together from the "sigrok version" key of the default global section.
        QCOMPARE(r.header.writer, std::string("sigrok 0.5.2"));
        QVERIFY(r.header.sampled);
        QTEST(r.channelNames(), "channels");
        QTEST(r.changeLines(), "changes");
        QFETCH(quint64, rate);
        // One tick is one sample, so the unit is 1/rate seconds. The extra parentheses keep the
        // comma in the braces from splitting the macro's arguments.
        QCOMPARE(r.header.unit, (TimeUnit{1, rate}));
        // QTEST needs the exact type of the column, hence the cast to qint64.
        QTEST(qint64(r.lastTime), "lastTime");
        // Stored instead of deflated reads the same.
        const CaptureRead stored = readSession(entries, {}, true);
        QCOMPARE(stored.changeLines(), r.changeLines());
    }

    // A chunk far over the block size, its runs found eight samples at a time: every change is
    // where the samples put it.
    void longRuns()
    {
        // Bit 1 is set throughout: B stays high and A low, except where the lines below put
        // something else.
        QByteArray samples(300'000, '\x02');
        std::vector<std::pair<int, QString>> expected{{0, "0 A 0"}, {0, "0 B 1"}};
        // The places are the last byte of a group of eight (7), the first of one (16, 24), both
        // sides of the 64 KiB mark and the very last sample. No two are adjacent, so each pulse on
        // A has its own rise and fall.
        for (int at : {7, 9, 16, 24, 65'535, 65'537, 100'003, 299'999}) {
            // Bit 1 stays set, so B must show no change here.
            samples[at] = '\x03';
            expected.push_back({at, QString("%1 A 1").arg(at)});
            if (at + 1 < samples.size()) // the last sample has nothing after it
                expected.push_back({at + 1, QString("%1 A 0").arg(at + 1)});
        }
        // Clears B for one sample. A is low there anyway, so only B gets two changes.
        samples[200'000] = '\x00';
        expected.push_back({200'000, "200000 B 0"});
        expected.push_back({200'001, "200001 B 1"});
        // The B pulse at 200,000 was added after the A pulse at 299,999, so the list has to be put
        // in time order. The stable sort keeps A before B at time 0, the order of the channels.
        std::stable_sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.first < b.first; });
        QStringList lines;
        for (const auto &e : expected)
            lines << e.second;
        const CaptureRead r = readSession(session(
            metadata("total probes=8\nsamplerate=10 MHz\nprobe1=A\nprobe2=B\nunitsize=1\n"), {{"logic-1-1", samples}}));
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.changeLines(), lines);
        QCOMPARE(r.lastTime, int64_t(299'999));
    }

    // A session without a rate cannot be given a time unit, so it is refused until the caller's
    // options supply one.
    void sampleRateFromCaller()
    {
        const ZipEntries noRate =
            session(metadata("total probes=1\nprobe1=D0\nunitsize=1\n"), {{"logic-1-1", bytes({0, 1})}});
        const CaptureRead none = readSession(noRate);
        QCOMPARE(none.problemText(), QString("the session names no sample rate: give it (--samplerate)"));
        // The flag lets a caller tell this refusal from the others without comparing its text, and
        // open the file again with a rate.
        QVERIFY(!none.opened && none.openProblem.needsSampleRate);
        CaptureOptions options;
        options.sampleRateHz = 4'000'000;
        const CaptureRead r = readSession(noRate, options);
        QVERIFY2(r.opened, qPrintable(r.problemText()));
        QCOMPARE(r.header.unit, (TimeUnit{1, 4'000'000}));
    }

    // Every row has to fail at opening. Several have no chunks at all, so the metadata alone must
    // be enough to refuse them.
    void refused_data()
    {
        QTest::addColumn<ZipEntries>("entries");
        // The file's name on disk, which counts: the two Saleae rows are told apart from a plain
        // zip once by their entries, under a name with no extension, and once by the name alone.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");

        const QByteArray one = "total probes=1\nsamplerate=1 MHz\nprobe1=D0\nunitsize=1\n";
        QTest::newRow("plain zip") << ZipEntries{{"readme.txt", "hello"}} << "a.zip"
                                   << "a zip archive that is no sigrok session (it has no metadata entry)";
        QTest::newRow("Saleae by content")
            << ZipEntries{{"meta.json", "{}"}, {"digital-0.bin", "x"}} << "capture"
            << "a Saleae Logic 2 capture (.sal) cannot be read here: export it from Logic 2 as CSV";
        QTest::newRow("Saleae by name")
            << ZipEntries{{"other", "{}"}} << "run.sal"
            << "a Saleae Logic 2 capture (.sal) cannot be read here: export it from Logic 2 as CSV";
        QTest::newRow("analog only")
            << session(metadata("total probes=0\nsamplerate=1 MHz\ntotal analog=2\nanalog1=A0\nanalog2=A1\n"),
                       {{"analog-1-1-1", "abcd"}})
            << "a.sr"
            << "an analog-only capture: this program replays logic levels; record the chips' lines as logic channels "
               "(in PulseView: the D channels)";
        // Differs from the row above by having no analog channels either, so the advice about
        // recording logic lines would not fit.
        QTest::newRow("no logic channels") << session(metadata("total probes=0\nsamplerate=1 MHz\n"), {}) << "a.sr"
                                           << "a sigrok session with no logic channels";
        // Chunks 1 and 3 are fine in themselves; the gap is found from the entry names at opening,
        // before any change is given out.
        QTest::newRow("chunk missing") << session(metadata(one), {{"logic-1-1", bytes({0})}, {"logic-1-3", bytes({1})}})
                                       << "a.sr"
                                       << "the session's chunk logic-1-2 is missing (the next is logic-1-3)";
        // This row and the next lie just outside the allowed 1 to 8 bytes, the upper end being 64
        // channels of one bit each.
        QTest::newRow("unitsize 0") << session(metadata("total probes=1\nsamplerate=1 MHz\nprobe1=D0\nunitsize=0\n"),
                                               {})
                                    << "a.sr"
                                    << "the session's unitsize is not 1 to 8 bytes: \"0\"";
        QTest::newRow("unitsize 9") << session(metadata("total probes=1\nsamplerate=1 MHz\nprobe1=D0\nunitsize=9\n"),
                                               {})
                                    << "a.sr"
                                    << "the session's unitsize is not 1 to 8 bytes: \"9\"";
        // probe9 is bit 8, while a one-byte sample ends at bit 7.
        QTest::newRow("probe beyond the sample")
            << session(metadata("total probes=9\nsamplerate=1 MHz\nprobe9=D8\nunitsize=1\n"), {}) << "a.sr"
            << "the session names channel probe9, beyond its 1-byte samples";
        // probe65 would be bit 64, one past the largest sample. The metadata names no sample rate
        // either, so this also fixes which problem is reported.
        QTest::newRow("probe beyond 64") << session(metadata("probe65=X\nunitsize=8\n"), {}) << "a.sr"
                                         << "the session names a channel probe65, beyond the 64 a session holds";
        QTest::newRow("bad rate") << session(metadata("total probes=1\nsamplerate=fast\nprobe1=D0\nunitsize=1\n"), {})
                                  << "a.sr"
                                  << "the session's sample rate \"fast\" is not a rate (such as 24 MHz)";
        QTest::newRow("version 3")
            << ZipEntries{{"version", "3"}, {"metadata", metadata(one)}} << "a.sr"
            << "a sigrok session of format version \"3\", which this program does not read (it "
               "reads versions 1 and 2); convert it with sigrok-cli -i FILE -O vcd and read the VCD";
        QTest::newRow("metadata not INI") << session(metadata(one + "garbage line\n"), {}) << "a.sr"
                                          << "line 10 of the session's metadata is no key=value";
        // 70,000 bytes are over the limit of 65,536. The text names the size and not the bad
        // content, so the limit applies before any parsing.
        QTest::newRow("huge metadata") << session(QByteArray(70'000, '#'), {}) << "a.sr"
                                       << "the session's metadata entry states 70000 bytes, more than the 64 KiB a "
                                          "session's metadata takes";
    }
    void refused()
    {
        QFETCH(ZipEntries, entries);
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(writeZip(path, entries));
        // The problem text is compared whole, so a change of wording in the reader has to be made
        // in the table too.
        const CaptureRead r = readFile(path);
        QVERIFY(!r.opened);
        QTEST(r.problemText(), "problem");
    }

    // Bad chunks stop the reading with the changes before them given out; nothing is allocated by
    // what an entry states.
    void badChunks_data()
    {
        QTest::addColumn<bool>("stored");
        // Written over the size in the archive after it is made; 0 is no size but selects the row
        // with a partial sample, which is left as written.
        QTest::addColumn<quint32>("statedSize");
        QTest::addColumn<QString>("problem");
        // The good samples hold two changes: D0 low at 0 and high at 100,000. A row with 2 gives
        // out all the real data before failing, a row with 0 fails before the first change.
        QTest::addColumn<int>("changesBefore");
        // 200,000 bytes and one more, read as two-byte samples, leave half a sample over.
        QTest::newRow("states a partial sample")
            << false << quint32(0) << "the chunk logic-1-1 states 200001 bytes, not a whole number of 2-byte samples"
            << 0;
        QTest::newRow("deflated, states more than it holds")
            << false << quint32(0x7fffffff)
            << "the chunk logic-1-1 ends after 200000 of the 2147483647 bytes its entry states" << 2;
        // No change comes out, not even from the three bytes the entry admits to.
        QTest::newRow("deflated, states less than it holds")
            << false << quint32(3) << "the chunk logic-1-1 holds more than the 3 bytes its entry states" << 0;
        QTest::newRow("stored, states more than it holds")
            << true << quint32(0xfffffff0) << "the chunk logic-1-1 cannot be read (Zip archive inconsistent)" << 2;
    }
    void badChunks()
    {
        QFETCH(bool, stored);
        QFETCH(quint32, statedSize);
        const QString path = m_dir.filePath("bad.sr");
        const QByteArray samples = QByteArray(100'000, '\0') + QByteArray(100'000, '\x01');
        const bool partial = statedSize == 0;
        // The partial row differs in two ways: unitsize is 2 instead of 1, and one byte is added
        // to make the length odd.
        QVERIFY(writeZip(path,
                         session(metadata(QByteArray("total probes=16\nsamplerate=1 MHz\nprobe1=D0\nunitsize=")
                                          + (partial ? "2" : "1") + "\n"),
                                 {{"logic-1-1", partial ? samples + "x" : samples}}),
                         stored));
        // The size is falsified only after writing, in an archive that was sound until then.
        if (!partial)
            QVERIFY(patchStatedSize(path, "logic-1-1", statedSize));
        const CaptureRead r = readFile(path);
        // Opening succeeds in every row, also where the stated size is already wrong; the chunk's
        // problem appears only on reading.
        QVERIFY(r.opened);
        QTEST(r.problemText(), "problem");
        QTEST(int(r.changes.size()), "changesBefore");
    }

    // A session cut short (a copy that did not finish) is told so.
    void truncated()
    {
        const QString path = m_dir.filePath("cut.sr");
        QVERIFY(writeZip(path, session(metadata("total probes=1\nsamplerate=1 MHz\nprobe1=D0\nunitsize=1\n"),
                                       {{"logic-1-1", QByteArray(50'000, '\x01')}})));
        QFile f(path);
        // ReadWrite keeps the contents; WriteOnly alone would empty the file before it could be
        // cut.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The second half goes, and with it the directory that a zip reader looks for at the end.
        QVERIFY(f.resize(f.size() / 2));
        f.close();
        const CaptureRead r = readFile(path);
        QVERIFY(!r.opened);
        QCOMPARE(r.problemText(), QString("a zip archive cut short: its directory, at its end, is missing"));
    }

    // A zip's directory is at its end: from a pipe it is refused with what to do; the same file
    // on standard input (a redirect, so seekable) reads.
    void pipeAndRedirect()
    {
        const QString path = m_dir.filePath("p.sr");
        QVERIFY(writeZip(path, session(metadata("total probes=1\nsamplerate=1 MHz\nprobe1=D0\nunitsize=1\n"),
                                       {{"logic-1-1", bytes({0, 1})}})));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The very bytes that read well below, so the refusal comes from the pipe and not from the
        // archive.
        const CaptureRead piped = readThroughPipe(f.readAll(), "-");
        QCOMPARE(piped.problemText(),
                 QString("a sigrok session (.sr) is a zip archive, read from its end, so it cannot "
                         "come through a pipe: give its file name, redirect it (< FILE.sr), or "
                         "convert it (sigrok-cli -i FILE.sr -O vcd)"));
        // A descriptor on a regular file can seek, as standard input can after a redirect, so the
        // test need not replace its own standard input. It has to stay open until readAll is done.
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        const CaptureRead redirected = readAll(openCapture(CaptureSource::descriptor(fd), "-"));
        ::close(fd);
        // Nothing of the refusal may depend on the name "-", which both readings are given.
        QVERIFY2(redirected.opened && !redirected.problem, qPrintable(redirected.problemText()));
        QCOMPARE(redirected.changeLines(), (QStringList{"0 D0 0", "1 D0 1"}));
    }
};

int runSessionReaderTests(int argc, char **argv)
{
    // The temporary directory belongs to this object and is removed with it when the function
    // returns.
    TestSessionReader tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_session_reader.moc"
