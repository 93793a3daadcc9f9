// Captures as other programs write them: the bench's own recording, sigrok-cli's conversions of it, an Icarus Verilog testbench.
#include "capture_reading.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/capture/vcd_recorder.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"
#include "support/tool_run.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace
{

// The five driven lines of the bench from a port value, as the wiring diagram draws them: D0 the
// SPI clock, D1 chip select, D2 data in; D3 and D4 pull SCL and SDA low through a transistor.
QString lineLevels(uint8_t port)
{
    const auto bit = [&](int b) { return (port >> b) & 1 ? '1' : '0'; };
    const auto inverted = [&](int b) { return (port >> b) & 1 ? '0' : '1'; };
    return QString("%1%2%3%4%5").arg(bit(0)).arg(bit(1)).arg(bit(2)).arg(inverted(3)).arg(inverted(4));
}

// The levels of the named lines after each time of `r`, runs of the same levels as one.
QStringList lineStates(const CaptureRead &r, const QStringList &names)
{
    std::vector<int> index;
    for (const QString &name : names) {
        const QStringList all = r.channelNames();
        int found = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all[i] == name || all[i].endsWith('.' + name))
                found = i;
        index.push_back(found);
    }
    std::vector<char> level(r.header.channels.size(), '?');
    QStringList states;
    auto state = [&] {
        QString s;
        for (int i : index)
            s += i < 0 ? '?' : level[size_t(i)];
        return s;
    };
    for (size_t k = 0; k < r.changes.size(); ++k) {
        const LevelChange &c = r.changes[k];
        level[c.channel] = "01xz"[int(c.level)];
        if (k + 1 == r.changes.size() || r.changes[k + 1].time != c.time) {
            const QString s = state();
            if (states.isEmpty() || states.last() != s)
                states << s;
        }
    }
    return states;
}

// "TIME NAME LEVEL" lines by time, then by the channel's last name part (the scope a converter
// puts its channels in is its own), so that the order within one time does not count.
QStringList byTimeAndLeaf(const CaptureRead &r)
{
    QStringList lines;
    for (const LevelChange &c : r.changes) {
        QString name = QString::fromStdString(r.header.channels[c.channel].name);
        name = name.mid(name.lastIndexOf('.') + 1);
        lines << QString("%1 %2 %3").arg(c.time, 12, 10, QChar('0')).arg(name).arg(QChar("01xz"[int(c.level)]));
    }
    std::stable_sort(lines.begin(), lines.end());
    return lines;
}

const QStringList kBenchLines = {"SPI_CLK", "SPI_CS", "SPI_DIN", "I2C_SCL", "I2C_SDA"};

} // namespace

class TestCaptureWriters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recording; // the bench's own recording, made once
    std::vector<uint8_t> m_portWrites; // what it was made from

private slots:
    // The bench records SPI writes to a chain of two and I2C writes to a chip, through the
    // recorder the Virtual Bench and the command line use.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_recording = m_dir.filePath("bench.vcd");
        TestBus bus;
        bus.state().SpiDriverCount = 2;
        bus.state().I2cDriverCount = 2;
        VirtualBoard board;
        VirtualBoardLink link(board, bus.access());
        PortRecorder writes(bus);
        VcdRecorder recorder;
        std::string error;
        QVERIFY2(board.startRecording(recorder, m_recording.toStdString(), &error), error.c_str());
        bus.state().SpiSelected = true;
        bus.WriteDriverRegister("00100000", "01000001", 2, false);
        bus.WriteDriverRegister("00100001", "01000010", 1, false);
        bus.state().SpiSelected = false;
        bus.WriteDriverRegister("00100000", "01010011", 2, false);
        board.stopRecording();
        QVERIFY2(recorder.finish(&error), error.c_str());
        m_portWrites = writes.values();
        QVERIFY(m_portWrites.size() > 100);
    }

    // Read back, the recording holds the levels of every port write, in order.
    void benchRecording()
    {
        const CaptureRead r = readFile(m_recording);
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.writer, std::string("kld-testbench virtual board"));
        QCOMPARE(r.header.unit, (TimeUnit{1, 1'000'000}));
        QCOMPARE(r.channelNames(), (QStringList{"bench.SPI_CLK", "bench.SPI_CS", "bench.SPI_DIN", "bench.I2C_SCL",
                                                "bench.I2C_SDA", "bench.BLINK"}));
        QStringList expected{lineLevels(PortWiring::RestingData)};
        for (const uint8_t v : m_portWrites)
            if (lineLevels(v) != expected.last())
                expected << lineLevels(v);
        QCOMPARE(lineStates(r, kBenchLines), expected);
    }

    // sigrok-cli's VCD of the recording: the same changes at the same times, read alike from a
    // file and from a pipe.
    void sigrokVcd()
    {
        const QString converted = m_dir.filePath("sigrok.vcd");
        QVERIFY(runTool("sigrok-cli", {"-i", m_recording, "-O", "vcd", "-o", converted}, m_dir.path()));
        const CaptureRead original = readFile(m_recording);
        const CaptureRead r = readFile(converted);
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QVERIFY(r.header.writer.rfind("libsigrok", 0) == 0);
        QCOMPARE(byTimeAndLeaf(r), byTimeAndLeaf(original));
        QFile f(converted);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const CaptureRead piped = readThroughPipe(f.readAll(), "-", 1000);
        QCOMPARE(piped.changeLines(), r.changeLines());
    }

    // sigrok-cli's session of the recording, and its CSVs (of the session and of the VCD, with no
    // time column: the rate from the comment or the META line): the same changes at the same times.
    void sigrokSessionAndCsv_data()
    {
        QTest::addColumn<QString>("from"); // "vcd" or "sr"
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("session") << "vcd" << QStringList{} << "sigrok.sr"
                                 << "sigrok session";
        QTest::newRow("CSV of the session") << "sr" << QStringList{"-O", "csv"} << "session.csv"
                                            << "CSV";
        QTest::newRow("CSV of the VCD") << "vcd" << QStringList{"-O", "csv"} << "vcd.csv"
                                        << "CSV";
        QTest::newRow("CSV with channel labels") << "sr" << QStringList{"-O", "csv:label=channel"} << "labels.csv"
                                                 << "CSV";
    }
    void sigrokSessionAndCsv()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, output);
        QFETCH(QString, file);
        const QString session = m_dir.filePath("sigrok.sr");
        if (!QFile::exists(session))
            QVERIFY(runTool("sigrok-cli", {"-i", m_recording, "-o", session}, m_dir.path()));
        const QString converted = m_dir.filePath(file);
        QVERIFY(runTool("sigrok-cli",
                        QStringList{"-i", from == "sr" ? session : m_recording} + output + QStringList{"-o", converted},
                        m_dir.path()));
        const CaptureRead original = readFile(m_recording);
        const CaptureRead r = readFile(converted);
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QTEST(QString::fromStdString(r.header.format), "format");
        QCOMPARE(r.header.unit, (TimeUnit{1, 1'000'000}));
        QCOMPARE(r.channelNames(), (kBenchLines + QStringList{"BLINK"}));
        QCOMPARE(byTimeAndLeaf(r), byTimeAndLeaf(original));
    }

    // With time=true sigrok-cli writes each sample's time, counted from one sample: the reader
    // keeps those times. From a VCD it writes a "samples" column of zeros, which is refused.
    void sigrokCsvTimeColumn()
    {
        const QString session = m_dir.filePath("timed.sr");
        QVERIFY(runTool("sigrok-cli", {"-i", m_recording, "-o", session}, m_dir.path()));
        const QString timed = m_dir.filePath("timed.csv");
        QVERIFY(runTool("sigrok-cli", {"-i", session, "-O", "csv:time=true", "-o", timed}, m_dir.path()));
        const CaptureRead r = readFile(timed);
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.unit, (TimeUnit{1, 1'000'000'000'000}));
        CaptureRead shifted = readFile(m_recording);
        for (LevelChange &c : shifted.changes)
            c.time = (c.time + 1) * 1'000'000; // microseconds to picoseconds, one sample later
        QCOMPARE(byTimeAndLeaf(r), byTimeAndLeaf(shifted));

        const QString zeros = m_dir.filePath("zeros.csv");
        QVERIFY(runTool("sigrok-cli", {"-i", m_recording, "-O", "csv:time=true", "-o", zeros}, m_dir.path()));
        const CaptureRead refused = readFile(zeros);
        QVERIFY(refused.problemText().contains("the time column does not advance"));
    }

    // An Icarus Verilog testbench's dump: the vectors of drive_lines.v, x and z as written there,
    // at 1 ps with a millisecond between two edges.
    void icarusVerilog()
    {
        const QString source = QFINDTESTDATA("data/drive_lines.v");
        QVERIFY(!source.isEmpty());
        QVERIFY(runTool("iverilog", {"-o", "tb.vvp", source}, m_dir.path()));
        QVERIFY(runTool("vvp", {"-n", "tb.vvp"}, m_dir.path()));
        const CaptureRead r = readFile(m_dir.filePath("lines.vcd"));
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.writer, std::string("Icarus Verilog"));
        QCOMPARE(r.header.unit, (TimeUnit{1, 1'000'000'000'000}));
        QStringList expected;
        const auto at = [&](qint64 t, const QStringList &changes) {
            for (const QString &c : changes)
                expected << QString("%1 %2").arg(t, 12, 10, QChar('0')).arg(c);
        };
        at(0, {"clk 0", "load 1", "nibble[0] 0", "nibble[1] 0", "nibble[2] 0", "nibble[3] 0", "sda z", "sda_drive 0"});
        at(1000, {"load 0"});
        at(1500, {"clk 1", "nibble[1] 1", "nibble[3] 1"}); // 4'b1010
        at(2000, {"clk 0", "nibble[0] z", "nibble[1] 0", "nibble[2] x"}); // 4'b1x0z
        at(1'000'002'000, {"clk 1"});
        at(1'000'002'250, {"sda 0", "sda_drive 1"});
        at(1'000'002'500, {"load x", "sda z", "sda_drive 0"});
        at(1'000'003'500, {"load 1", "nibble[1] z", "nibble[2] z", "nibble[3] z"}); // 4'bzzzz
        std::sort(expected.begin(), expected.end());
        QCOMPARE(byTimeAndLeaf(r), expected);
        QCOMPARE(r.lastTime, int64_t(1'000'003'510));
        QCOMPARE(r.unknown, quint64(2));
        QCOMPARE(r.released, quint64(6));
    }
};

int runCaptureWritersTests(int argc, char **argv)
{
    TestCaptureWriters tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_capture_writers.moc"
