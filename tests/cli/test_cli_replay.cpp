// kld-testbench-cli replay: the bench's own recordings and others' captures replayed, the faults told, --expect, the options, a live pipe.
#include "cli/cli_test_support.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/protocol/wire_levels.h"
#include "core/replay/capture_replay.h"
#include "support/capture_fixture.h"
#include "support/test_bus.h"
#include "support/tool_run.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
CliRun cli(const QStringList &args, const std::string &input = {})
{
    TestBus bus;
    return runCliHere(bus, args, input);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The register-write lines of a replay's output (all of it, without the summary, which is on stderr).
QStringList writeLines(const CliRun &run) { return QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts); }

// The time a write line begins with, in ms.
double lineTimeMs(const QString &line) { return line.trimmed().section(' ', 0, 0).toDouble(); }

} // namespace

class TestCliReplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_fontFile;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Records `script` run with `options` on the simulated port, as the bench records; returns the file.
    QString record(const QString &name, const QStringList &options, const QString &script)
    {
        const QString scriptPath = path(name + ".txt"), vcd = path(name + ".vcd");
        if (!writeFile(scriptPath, script.toUtf8()))
            return {};
        QStringList args{"--simulate"};
        args << options << "--record" << vcd << "--force"
             << "run" << scriptPath;
        const CliRun run = cli(args);
        if (run.status != 0) {
            qWarning() << run.err.c_str();
            return {};
        }
        return vcd;
    }

    // A hand-made capture of the bench's six lines as a VCD file.
    QString captureFile(const QString &name, const WireSteps &steps, int64_t ticks = 1)
    {
        const QString file = path(name + ".vcd");
        return writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(ticks), benchNames()))) ? file
                                                                                                       : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        std::string bits = blankFontBits();
        for (int i = 0; i < FontLayout::PixelCount; ++i)
            setPixel(bits, i, i % 3 == 0);
        m_fontFile = path("fonts.txt");
        QVERIFY(writeFontFile(m_fontFile.toStdString(), bits).ok);
    }

    // The bench's own recording of a script, replayed: the script's register writes (the check
    // against the script says so) and its displays (as the script's own show --json prints them),
    // also after sigrok-cli has converted the recording to its own VCD, to CSV and to a session.
    void recordingsReplayed_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("writes");
        const QString body = "config --normal\nscan-limit 1\nintensity 1 2 3 15\ntext \"Hi!?\"\ntext ab --plane 1\n"
                             "test on\ntest off\n";
        QTest::newRow("SPI, 1 chip") << QStringList{"--spi", "--drivers", "1"} << body + "upload {fonts}\n" << 12 + 121;
        QTest::newRow("SPI, 2 chips, the second")
            << QStringList{"--spi", "--drivers", "2", "--driver", "2"} << body + "--driver 1 text ok\n"
            << 14;
        QTest::newRow("SPI, 16 chips, global and one")
            << QStringList{"--spi", "--drivers", "16", "--global"} << body + "--driver 7 text 7\n"
            << 13 * 16;
        QTest::newRow("I2C, one chip of 4") << QStringList{"--i2c", "--drivers", "4", "--driver", "3"} << body << 12;
        QTest::newRow("I2C, global to 16, with a font upload")
            << QStringList{"--i2c", "--drivers", "16", "--global"} << body + "upload {fonts}\n"
            << (12 + 121) * 16;
    }
    void recordingsReplayed()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, script);
        QFETCH(int, writes);
        script.replace("{fonts}", m_fontFile);
        const QString name = QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-");
        const QString vcd = record(name, options, script);
        QVERIFY(!vcd.isEmpty());
        // sigrok-cli's conversions of it: its own VCD, its CSV (samples at the rate its comment
        // gives) and a sigrok session.
        const QString converted = path(name + "-sigrok.vcd"), csv = path(name + ".csv"), session = path(name + ".sr");
        QVERIFY(runTool("sigrok-cli", {"-i", vcd, "-O", "vcd", "-o", converted}, m_dir.path()));
        QVERIFY(runTool("sigrok-cli", {"-i", vcd, "-O", "csv", "-o", csv}, m_dir.path()));
        QVERIFY(runTool("sigrok-cli", {"-i", vcd, "-O", "srzip", "-o", session}, m_dir.path()));
        const CliRun shown = cli(QStringList{"--simulate"} << options << "run"
                                                           << "-",
                                 (script + "show --json\n").toStdString());
        QCOMPARE(shown.status, 0);

        for (const QString &capture : {vcd, converted, csv, session}) {
            const CliRun listed = cli({"replay", capture});
            QVERIFY2(listed.status == 0, listed.err.c_str());
            QCOMPARE(writeLines(listed).size(), writes);
            // Without --drivers the chain length (or the bus size) comes from the frames.
            QVERIFY2(QString::fromStdString(listed.err)
                         .contains(options.contains("--spi") ? " on the chain\n"
                                                             : " on the bus (up to the "
                                                               "highest address written)"),
                     listed.err.c_str());
            QVERIFY2(QString::fromStdString(listed.err).contains("frame faults: none"), listed.err.c_str());
            // The script is run with the settings it was recorded with.
            const CliRun checked = cli(options + QStringList{"replay", capture, "--expect", path(name + ".txt")});
            QVERIFY2(checked.status == 0, checked.err.c_str());
            QVERIFY2(QString::fromStdString(checked.err)
                         .contains("as expected: the capture's " + QLocale(QLocale::English).toString(writes)
                                   + " register writes are those of"),
                     checked.err.c_str());
            const CliRun displays = cli(options + QStringList{"replay", capture, "show", "--json"});
            QCOMPARE(displays.status, 0);
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(displays.out)),
                     QJsonDocument::fromJson(QByteArray::fromStdString(shown.out)));
            QVERIFY(writeFile(path(name + ".json"), QByteArray::fromStdString(shown.out)));
            const CliRun againstJson = cli(options + QStringList{"replay", capture, "--expect", path(name + ".json")});
            QVERIFY2(againstJson.status == 0, againstJson.err.c_str());
        }
    }

    // What the writes look like, one a line: time, chip, register, value and meaning.
    void writeLinesInTheBenchsWords()
    {
        const QString vcd = record("words", {"--spi", "--drivers", "3", "--driver", "3"},
                                   "config --normal --blink-enable\nintensity 3 15 0 9\nwrite 0x20 0xC1\n--i2c "
                                   "--driver 2 text Z\n");
        QVERIFY(!vcd.isEmpty());
        const CliRun run = cli({"replay", vcd});
        QCOMPARE(run.status, 0);
        const QStringList lines = writeLines(run);
        QCOMPARE(lines.size(), 5);
        const QStringList tails{
            "chip 3            Configuration      0x09 normal operation, blink on, slow",
            "chip 3            Intensity10        0xF3 digit 0 intensity 3, digit 1 intensity 15",
            "chip 3            Intensity32        0x90 digit 2 intensity 0, digit 3 intensity 9",
            "chip 3            Digit 0 Plane 0    0xC1 inverted 'A'",
            "0x51 (driver 2)   Digit 0 Plane 0    0x5A 'Z'",
        };
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines[i].endsWith(" ms  " + tails[i]), qPrintable(lines[i]));
            QCOMPARE(lines[i].indexOf(" ms  "), 11); // times right-aligned, so the columns line up
        }
        QVERIFY(lineTimeMs(lines[0]) < lineTimeMs(lines[4]));
        const QString err = QString::fromStdString(run.err);
        QVERIFY2(err.startsWith("kld-testbench-cli: mapping: --map "
                                "clk=SPI_CLK,din=SPI_DIN,load=SPI_CS,scl=I2C_SCL,sda=I2C_SDA,blink=BLINK\n"),
                 qPrintable(err));
        QVERIFY(err.contains("KLD7140 chain: 4 LOAD frames; the first of whole words held 48 bits: 3 chips on the "
                             "chain\n"));
        QVERIFY(err.contains("KLD7141 bus: 1 transaction to the chips' addresses; 2 chips on the bus (up to the "
                             "highest address written); acknowledged at 0x51\n"));
        QVERIFY(err.contains("5 register writes (8 No-Op words of the chain not listed); frame faults: none"));

        // The same as JSON lines, a field for each part.
        const CliRun json = cli({"replay", vcd, "--jsonl"});
        QCOMPARE(json.status, 0);
        const QStringList objects = writeLines(json);
        QCOMPARE(objects.size(), 5);
        for (const QString &line : objects)
            QVERIFY2(QJsonDocument::fromJson(line.toUtf8()).isObject(), qPrintable(line));
        const QJsonObject last = QJsonDocument::fromJson(objects[4].toUtf8()).object();
        QCOMPARE(last["type"].toString(), QString("write"));
        QCOMPARE(last["chipType"].toString(), QString("KLD7141"));
        QCOMPARE(last["i2cAddress"].toString(), QString("0x51"));
        QCOMPARE(last["driver"].toInt(), 2);
        QCOMPARE(last["register"].toString(), QString("Digit 0 Plane 0"));
        QCOMPARE(last["value"].toString(), QString("0x5A"));
        QCOMPARE(last["meaning"].toString(), QString("'Z'"));
        QCOMPARE(last["seconds"].toDouble() * 1000, lineTimeMs(lines[4]));

        // Both chip types in one capture: show --json prints a document for each, and --expect
        // takes them back.
        const CliRun shown = cli({"replay", vcd, "show", "--json"});
        QCOMPARE(shown.status, 0);
        const QJsonDocument both = QJsonDocument::fromJson(QByteArray::fromStdString(shown.out));
        QVERIFY2(both.isArray() && both.array().size() == 2, shown.out.c_str());
        QCOMPARE(both.array()[0].toObject()["chipType"].toString(), QString("KLD7140"));
        QCOMPARE(both.array()[1].toObject()["chipType"].toString(), QString("KLD7141"));
        QCOMPARE(both.array()[1].toObject()["chips"].toArray().size(), 2);
        QVERIFY(writeFile(path("both.json"), QByteArray::fromStdString(shown.out)));
        QCOMPARE(cli({"replay", vcd, "--expect", path("both.json")}).status, 0);
    }

    // One of the bench's own recordings with an idle gap shortened says so; one without does not.
    void idleGapsNoted()
    {
        const QString note = "idle gaps longer than 10 ms were shortened to 10 ms when this was recorded";
        const QString gap = record("gap", {}, "text AB\nsleep 30\ntext CD\n");
        const QString none = record("nogap", {}, "text AB\ntext CD\n");
        QVERIFY(!gap.isEmpty() && !none.isEmpty());
        const CliRun shortened = cli({"replay", gap});
        QCOMPARE(shortened.status, 0);
        QVERIFY2(QString::fromStdString(shortened.err).contains(note), shortened.err.c_str());
        QVERIFY(!QString::fromStdString(cli({"replay", none}).err).contains(note));
        // The gap counts 10 ms in the capture's time: the writes after it come that much later.
        const QStringList lines = writeLines(shortened);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lineTimeMs(lines[2]) - lineTimeMs(lines[1]) >= 10.0);
        QVERIFY(lineTimeMs(lines[2]) - lineTimeMs(lines[1]) < 11.0);
    }

    // A CSV of samples with no time column and no rate of its own takes --samplerate.
    void sampleRateForACsv()
    {
        const QString vcd = record("rate", {"--spi", "--drivers", "2"}, "text AB\n--driver 2 text C\n");
        QVERIFY(!vcd.isEmpty());
        const QString csv = path("rate.csv");
        QVERIFY(runTool("sigrok-cli", {"-i", vcd, "-O", "csv", "-o", csv}, m_dir.path()));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bare;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.startsWith(';') && !line.startsWith("META"))
                bare += line + '\n';
        QVERIFY(writeFile(csv, bare.trimmed() + '\n'));
        const QStringList map{"--map", "clk=D0,load=D1,din=D2"};
        const CliRun none = cli(QStringList{"replay", csv} << map);
        QCOMPARE(none.status, 2);
        QVERIFY2(QString::fromStdString(none.err).contains("no sample rate is known"), none.err.c_str());
        const CliRun rated = cli(
            QStringList{"--spi", "--drivers", "2", "replay", csv, "--samplerate", "1MHz", "--expect", path("rate.txt")}
            << map);
        QVERIFY2(rated.status == 0, rated.err.c_str());
        QVERIFY(QString::fromStdString(rated.err).contains("replay of " + csv + ": CSV"));
        QVERIFY(QString::fromStdString(rated.err).contains("1 MHz sample rate"));
        QCOMPARE(writeLines(rated).size(), 3);
    }

    // --at shows the displays as they were then, and the summary says how far the capture was
    // read; --drivers holds the chain to a length.
    void displaysAtATime()
    {
        const QString vcd = record("at", {"--spi", "--drivers", "2"}, "config --normal\ntext ABCD\ntext WXYZ\n");
        QVERIFY(!vcd.isEmpty());
        const QStringList lines = writeLines(cli({"replay", vcd}));
        QCOMPARE(lines.size(), 9);
        // Just before the fifth write, ABCD stands; just after the last, WXYZ.
        const QString before = QString::number(lineTimeMs(lines[5]) - 0.001, 'f', 3) + "ms";
        const CliRun then = cli({"replay", vcd, "--at", before});
        QCOMPARE(then.status, 0);
        QVERIFY2(QString::fromStdString(then.out).contains("Plane 0: 41 'A', 42 'B', 43 'C', 44 'D'"),
                 then.out.c_str());
        QVERIFY2(QString::fromStdString(then.err).contains("; read up to --at "), then.err.c_str());
        // Past the capture's end: its span is its own, and the chips are shown as they are then.
        const CliRun past = cli({"replay", vcd, "--at", "100s"});
        QCOMPARE(past.status, 0);
        QVERIFY(QString::fromStdString(past.out).contains("Plane 0: 57 'W', 58 'X', 59 'Y', 5A 'Z'"));
        const QString whole = QString::fromStdString(cli({"replay", vcd}).err);
        const QString span = whole.mid(whole.indexOf("  span: ")).section('\n', 0, 0);
        QVERIFY2(QString::fromStdString(past.err).contains(
                     span + "; --at 100000.000 ms is past its end: the chips as they are then\n"),
                 past.err.c_str());
        const CliRun end = cli({"replay", vcd, "show"});
        QVERIFY(QString::fromStdString(end.out).contains("Plane 0: 57 'W', 58 'X', 59 'Y', 5A 'Z'"));
        QCOMPARE(QString::fromStdString(end.out).count("KLD7140 chain position"), 2);
        const CliRun longer = cli({"--drivers", "3", "replay", vcd, "show"});
        QCOMPARE(QString::fromStdString(longer.out).count("KLD7140 chain position"), 3);
        QVERIFY(QString::fromStdString(longer.err)
                    .contains("3 chips on the chain (--drivers); 9 frames of another length"));
        QVERIFY(QString::fromStdString(longer.err).contains("a frame of 2 words where the chain has 3 chips"));
    }

    // Frame faults are told with their times in plain words, the replay goes on, and the summary
    // counts them; beyond twenty of a kind they are counted only.
    void faultsTold()
    {
        WireSteps steps;
        steps.loadLow();
        for (int i = 0; i < 20; ++i)
            steps.bit(i & 1);
        steps.loadHigh();
        for (int i = 0; i < 25; ++i)
            steps.loadLow().loadHigh();
        steps.frame({0x2041});
        const QString file = captureFile("faults", steps, 10);
        const CliRun run = cli({"--drivers", "1", "replay", file});
        QCOMPARE(run.status, 0);
        const QString err = QString::fromStdString(run.err);
        QVERIFY2(
            err.contains(QRegularExpression("\nkld-testbench-cli: 0\\.4[0-9]0 ms: LOAD rose in the middle of a word: "
                                            "the frame holds 20 bits")),
            qPrintable(err));
        QCOMPARE(err.count("LOAD pulsed with no bit clocked in"), 20);
        QVERIFY(err.contains("further faults of this kind (empty frame) are counted, not told"));
        QVERIFY(err.contains("frame faults: 26 (1 frame not whole words, 25 empty frame)"));
        QVERIFY(writeLines(run).last().endsWith("chip 1            Digit 0 Plane 0    0x41 'A'"));
        // --glitch: the pulses of this capture are 10 us long.
        QVERIFY(
            !QString::fromStdString(cli({"--drivers", "1", "replay", file, "--glitch", "5us"}).err).contains("glitch"));
        const CliRun glitches = cli({"--drivers", "1", "replay", file, "--glitch", "15us"});
        QVERIFY(QString::fromStdString(glitches.err).contains("a glitch on CLK: high for 10 us"));
    }

    // The mapping: guessed, given, pasted from sigrok-cli, or refused with the capture's channels.
    void mapping_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("writes");
        const QStringList sigrok{"D0", "D1", "D2", "D3", "D4", "D5"};
        QTest::newRow("sigrok's names, no map")
            << sigrok << QStringList{} << 2
            << "no channel could be taken for the chips' lines: name them with "
               "--map, as --map clk=D0,din=D1,load=D2 or --map scl=D3,sda=D4\n"
               "the capture's channels: top.D0, top.D1, top.D2, top.D3, top.D4, top.D5"
            << 0;
        QTest::newRow("sigrok's names, mapped as sigrok-cli takes them")
            << sigrok << QStringList{"--map", "spi:clk=D0:mosi=D2:cs=D1"} << 0 << "mapping: --map clk=D0,din=D2,load=D1"
            << 1;
        QTest::newRow("both sets, two --map")
            << sigrok << QStringList{"--map", "clk=d0,din=d2,load=d1", "--map", "i2c:scl=D3:sda=D4"} << 0
            << "mapping: --map clk=D0,din=D2,load=D1,scl=D3,sda=D4" << 1;
        QTest::newRow("a line missing") << sigrok << QStringList{"--map", "clk=D0,din=D2"} << 2
                                        << "--map names SPI lines but not load: give load=CHANNEL as well" << 0;
        QTest::newRow("no such channel") << sigrok << QStringList{"--map", "clk=D9,din=D2,load=D1"} << 2
                                         << "--map: the capture has no channel \"D9\" for clk" << 0;
        QTest::newRow("ambiguous guess") << QStringList{"sck", "sclk", "mosi", "cs"} << QStringList{} << 2
                                         << "the SPI lines cannot be guessed: clk could be top.sck and top.sclk" << 0;
        QTest::newRow("active-high LOAD, warned")
            << sigrok << QStringList{"--map", "clk=D0,din=D2,load=D1:active-high"} << 0
            << "a real KLD7140 takes its frame while LOAD is low and latches as it rises, and would not work wired "
               "this way"
            << 0; // the frame's LOAD is active low: taken the other way round, no frame latches
    }
    void mapping()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, err);
        QFETCH(int, writes);
        WireSteps steps;
        steps.frame({0x2041});
        std::vector<std::string> channels;
        for (const QString &n : names)
            channels.push_back(n.toStdString());
        // The bench's lines in a capture of these names: D0 clock, D1 LOAD, D2 DIN, D3 SCL, D4 SDA.
        const QString file = path("mapping.vcd");
        QVERIFY(writeFile(file, QByteArray::fromStdString(vcdText(steps.changes(), channels))));
        const CliRun run = cli(QStringList{"replay", file} << args);
        QVERIFY2(run.status == status, run.err.c_str());
        QVERIFY2(QString::fromStdString(run.err).contains(err), run.err.c_str());
        QCOMPARE(writeLines(run).size(), writes);
    }

    // --expect: status 1 with the first difference in plain words, for a script and for JSON.
    void expectDifferences_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        QTest::newRow("the same script") << "config --normal\ntext ABC\n--driver 3 text B\n"
                                         << 0 << "as expected: the capture's 5 register writes";
        QTest::newRow("sleep lines do not count") << "config --normal\nsleep 60000\ntext ABC\n--driver 3 text B\n"
                                                  << 0 << "as expected";
        QTest::newRow("another character")
            << "config --normal\ntext ABC\n--driver 3 text C\n"
            << 1
            << "not as expected in {file}: write 5: chip 3 Digit 0 Plane 0 got 0x42 'B', "
               "expected 0x43 'C'";
        QTest::newRow("another chip")
            << "config --normal\ntext ABC\n--driver 2 text B\n"
            << 1
            << "write 5: got chip 3 Digit 0 Plane 0 0x42 'B', expected chip 2 Digit 0 Plane 0 "
               "0x42 'B'";
        QTest::newRow("a write more")
            << "config --normal\ntext ABCD\n--driver 3 text B\n"
            << 1
            << "write 5: got chip 3 Digit 0 Plane 0 0x42 'B', expected chip 1 Digit 3 Plane 0 "
               "0x44 'D'";
        QTest::newRow("the capture ends first")
            << "config --normal\ntext ABC\n--driver 3 text B\ntest on\n"
            << 1
            << "write 6: the capture holds no more writes, expected chip 1 Display Test 0x01 on (the capture holds 5, "
               "the script makes 6)";
        QTest::newRow("a script that fails") << "config --normal\nwrite nosuch 1\n"
                                             << 2
                                             << "{file}:2: write: unknown "
                                                "register";
        QTest::newRow("JSON, equal") << "{json}" << 0 << "as expected: the chips' displays at the end are those of";
        QTest::newRow("JSON, another character")
            << "{json:text ABD}" << 1 << "chip 1 Digit 2 Plane 0 got 0x43 'C', expected 0x44 'D'";
        QTest::newRow("JSON, a chip more")
            << "{json:--drivers 4}" << 1 << "the capture has 3 KLD7140 chips on the chain, expected 4";
        QTest::newRow("JSON that is not show's")
            << "{\"chips\": []}" << 2 << "is JSON, but not as show --json prints it";
        QTest::newRow("broken JSON") << "{\"chipType\": " << 2 << "is not JSON as show --json prints it";
    }
    void expectDifferences()
    {
        QFETCH(QString, expected);
        QFETCH(int, status);
        QFETCH(QString, err);
        const QString vcd =
            record("expect", {"--spi", "--drivers", "3"}, "config --normal\ntext ABC\n--driver 3 text B\n");
        QVERIFY(!vcd.isEmpty());
        const QString file = path("expected.txt");
        if (expected.startsWith("{json")) {
            // "{json}" alone, or "{json:EXTRA}" with a line more for the script.
            QString extra = expected.size() > 6 ? expected.mid(6, expected.size() - 7) : QString();
            QStringList options{"--simulate", "--spi", "--drivers", "3"};
            if (extra.startsWith("--drivers")) {
                options = {"--simulate", "--spi", "--drivers", "4"};
                extra.clear();
            }
            const CliRun shown =
                cli(options << "run"
                            << "-",
                    ("config --normal\ntext ABC\n--driver 3 text B\n" + extra + "\nshow --json\n").toStdString());
            QCOMPARE(shown.status, 0);
            expected = QString::fromStdString(shown.out);
        }
        QVERIFY(writeFile(file, expected.toUtf8()));
        const CliRun run = cli({"replay", vcd, "--expect", file});
        QVERIFY2(run.status == status, run.err.c_str());
        QVERIFY2(QString::fromStdString(run.err).contains(QString(err).replace("{file}", file)), run.err.c_str());
    }

    // A check against a script never waits in its sleep lines, whatever ends the script's lines
    // or comes before its first: the program, as a CI job runs it, ends at once.
    void expectSleepsNeverWait_data()
    {
        QTest::addColumn<QByteArray>("script");
        const QByteArray lines[] = {"config --normal", "sleep 86400s", "text ABC", "--driver 3 text B"};
        const auto joined = [&](const QByteArray &start, const QByteArray &end) {
            QByteArray text = start;
            for (const QByteArray &line : lines)
                text += line + end;
            return text;
        };
        QTest::newRow("LF") << joined("", "\n");
        QTest::newRow("CR LF") << joined("", "\r\n");
        QTest::newRow("a lone CR") << joined("", "\r");
        QTest::newRow("a byte-order mark before a sleep") << "\xEF\xBB\xBFsleep 86400s\n" + joined("", "\n");
        QTest::newRow("a sleep with its own bus settings and a comment")
            << joined("", "\n").replace("sleep 86400s", "--driver 2 sleep 86400s # a day");
    }
    void expectSleepsNeverWait()
    {
        QFETCH(QByteArray, script);
        const QString vcd =
            record("expect", {"--spi", "--drivers", "3"}, "config --normal\ntext ABC\n--driver 3 text B\n");
        QVERIFY(!vcd.isEmpty());
        const QString expected = path("sleeping.txt");
        QVERIFY(writeFile(expected, script));
        QProcess p;
        p.setProcessEnvironment(cliEnvironment());
        p.start(cliProgram(), {"replay", vcd, "--expect", expected});
        const bool ended = p.waitForFinished(60'000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the check waited in a sleep line");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY2(err.contains("as expected: the capture's 5 register writes"), qPrintable(err));
    }

    // What replay refuses before it reads anything.
    void refusedCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        QTest::newRow("no file") << QStringList{"replay"} << "replay: too few arguments";
        QTest::newRow("not show") << QStringList{"replay", "{vcd}", "list"} << "\"list\" is not show";
        QTest::newRow("--json without show") << QStringList{"replay", "{vcd}", "--json"} << "--json goes with show";
        QTest::newRow("--jsonl with show")
            << QStringList{"replay", "{vcd}", "show", "--jsonl"} << "--jsonl prints the register writes";
        QTest::newRow("a time without unit")
            << QStringList{"replay", "{vcd}", "--at", "12"} << "--at: \"12\" needs a unit";
        QTest::newRow("a glitch of nothing")
            << QStringList{"replay", "{vcd}", "--glitch", "0"} << "--glitch: give a length of time above 0";
        QTest::newRow("a bad rate") << QStringList{"replay", "{vcd}", "--samplerate", "fast"}
                                    << "--samplerate takes a rate such as 24MHz";
        QTest::newRow("a bad map") << QStringList{"replay", "{vcd}", "--map", "clk"} << "is not ROLE=CHANNEL";
        QTest::newRow("no expected file") << QStringList{"replay", "{vcd}", "--expect", "/nonexistent/x"}
                                          << "--expect: /nonexistent/x cannot be read (no such file or directory)";
        QTest::newRow("in a script") << QStringList{"--simulate", "run", "-"} << "unknown command \"replay\"";
        QTest::newRow("with a recording") << QStringList{"--record", "{dir}/r.vcd", "replay", "{vcd}"}
                                          << "replay writes to no port and records nothing";
        QTest::newRow("no such capture") << QStringList{"replay", "{dir}/none.vcd"}
                                         << "replay: {dir}/none.vcd: No such file or directory\n";
        QTest::newRow("a folder") << QStringList{"replay", "{dir}"} << "replay: {dir}: a folder, not a capture file\n";
        QTest::newRow("not a capture") << QStringList{"replay", "{dir}/fonts.txt"} << "replay: {dir}/fonts.txt";
    }
    void refusedCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        WireSteps steps;
        const QString vcd = captureFile("refused", steps.frame({0x2041}));
        for (QString &a : args)
            a.replace("{vcd}", vcd).replace("{dir}", m_dir.path());
        const CliRun run = cli(args, "replay x.vcd\n");
        QCOMPARE(run.status, 2);
        QVERIFY2(QString::fromStdString(run.err).contains(QString(err).replace("{dir}", m_dir.path())),
                 run.err.c_str());
        QVERIFY(run.out.empty());
        QVERIFY(!QFile::exists(m_dir.filePath("r.vcd")));
    }

    // What a capture names (its channels, in the mapping line, the summary and the channel list) and
    // what the user gave reach the terminal with their control characters as escapes, and bounded:
    // a channel name that retitles the terminal, twenty thousand channels that could each be the
    // clock, a path of 128 KiB (shown to PATH_MAX, as every path).
    void textShownSafely_data()
    {
        QTest::addColumn<QByteArray>("capture"); // the VCD's declarations, or empty for the bench's lines
        QTest::addColumn<QStringList>("args"); // {vcd}: the capture's file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("longest"); // bytes of stderr at most
        const QByteArray title = "$var wire 1 ! clk\x1b]2;x\a $end\n$var wire 1 \" din $end\n$var wire 1 # load $end\n"
                                 "$var wire 1 $ note\xc2\x9b"
                                 "2J $end\n";
        QTest::newRow("names that steer the terminal, replayed")
            << title << QStringList{"replay", "{vcd}", "--map", "clk=clk\x1b]2;x\a"} << 0
            << "channels: top.clk\\e]2;x\\x07, top.din, top.load, top.note\\x9b2J\n"
               "  mapping: --map 'clk=clk\\e]2;x\\x07,din=din,load=load'"
            << 4096;
        QTest::newRow("names that steer the terminal, in the channel list")
            << title << QStringList{"replay", "{vcd}", "--map", "clk=nosuch"} << 2
            << "the capture's channels: top.clk\\e]2;x\\x07, top.din, top.load, top.note\\x9b2J" << 4096;
        QByteArray clocks;
        for (int i = 0; i < 20000; ++i)
            clocks += "$scope module m" + QByteArray::number(i) + " $end\n$var wire 1 c" + QByteArray::number(i)
                      + " clk $end\n$upscope $end\n";
        QTest::newRow("twenty thousand clocks, guessed")
            << clocks << QStringList{"replay", "{vcd}"} << 2
            << "clk could be top.m0.clk, top.m1.clk, top.m2.clk, top.m3.clk, top.m4.clk, top.m5.clk, "
               "top.m6.clk, top.m7.clk and 19992 more"
            << 8192;
        QTest::newRow("twenty thousand clocks, named")
            << clocks << QStringList{"replay", "{vcd}", "--map", "clk=clk,din=d,load=l"} << 2
            << "--map: \"clk\" for clk could be top.m0.clk, top.m1.clk" << 8192;
        const QString huge = "/" + QString(131072, 'p');
        QTest::newRow("a path of 128 KiB to replay")
            << QByteArray() << QStringList{"replay", huge} << 2 << "replay: /" + QString(4095, 'p') + "… (131073 bytes)"
            << 4096 + 512; // named once, the reader's reason after it
        QTest::newRow("a path of 128 KiB to expect")
            << QByteArray() << QStringList{"replay", "{vcd}", "--expect", huge} << 2
            << "--expect: /" + QString(4095, 'p') + "… (131073 bytes)" << 4096 + 512;
        QTest::newRow("a path of 128 KiB to upload")
            << QByteArray() << QStringList{"--simulate", "upload", huge} << 2
            << "File: /" + QString(4095, 'p') + "… (131073 bytes)" << 4096 + 512;
    }
    void textShownSafely()
    {
        QFETCH(QByteArray, capture);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, told);
        QFETCH(int, longest);
        QString vcd;
        if (capture.isEmpty()) {
            WireSteps steps;
            vcd = captureFile("plain", steps.frame({0x2041}));
        } else {
            vcd = path("named.vcd");
            QVERIFY(writeFile(vcd, "$timescale 1 us $end\n$scope module top $end\n" + capture
                                       + "$upscope $end\n$enddefinitions $end\n#0\n0!\n0\"\n1#\n#10\n0#\n#20\n1#\n"));
        }
        args.replaceInStrings("{vcd}", vcd);
        const CliRun run = cli(args);
        QVERIFY2(run.status == status, run.err.c_str());
        QVERIFY2(QString::fromStdString(run.err).contains(told), run.err.substr(0, 2000).c_str());
        QVERIFY2(std::none_of(run.err.begin(), run.err.end(),
                              [](char c) { return c != '\n' && (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F); }),
                 run.err.substr(0, 2000).c_str());
        QVERIFY2(run.err.find("\xc2\x9b") == std::string::npos, run.err.c_str()); // a C1 control
        QVERIFY2(run.err.size() <= size_t(longest), qPrintable(QString::number(run.err.size())));
    }

    // The mapping line repeats a run when pasted into a shell, whatever the channels are called:
    // Logic 2 names them "Channel 0", … Its digital.csv, as their documentation lays it out (the
    // levels at the start, then a row per change, times negative before the trigger), mapped from
    // a sigrok-cli -P line pasted whole, the bench's decoders stacked on it.
    void mappingLinePastedBack()
    {
        WireSteps steps;
        steps.frame({0x2041}).frame({0x2142});
        QByteArray csv = "Time [s],Channel 0,Channel 1,Channel 2\n";
        std::array<int, 3> level{0, 1, 0}; // clock, LOAD, DIN: the capture's D0, D1, D2
        bool first = true;
        int64_t lastTime = -1;
        for (const LevelChange &c : steps.changes(10)) {
            if (c.channel > 2)
                continue;
            level[c.channel] = c.level == Level::High;
            const QByteArray row = QByteArray::number(double(c.time) * 1e-6 - 0.0005, 'f', 9) + ","
                                   + QByteArray::number(level[0]) + "," + QByteArray::number(level[1]) + ","
                                   + QByteArray::number(level[2]) + "\n";
            if (c.time == lastTime && !first)
                csv.truncate(csv.lastIndexOf('\n', csv.size() - 2) + 1); // one row a moment
            csv += row;
            first = false;
            lastTime = c.time;
        }
        const QString file = path("digital.csv");
        QVERIFY(writeFile(file, csv));

        const CliRun pasted =
            cli({"replay", file, "--map", "spi:clk=Channel 0:mosi=Channel 2:cs=Channel 1,kld7140:chips=2"});
        QVERIFY2(pasted.status == 0, pasted.err.c_str());
        QCOMPARE(writeLines(pasted).size(), 2);
        const QString err = QString::fromStdString(pasted.err);
        QVERIFY2(err.contains("\"kld7140:chips=2\" left aside"), qPrintable(err));
        const QString mapping = "--map 'clk=Channel 0,din=Channel 2,load=Channel 1'";
        QVERIFY2(err.contains("kld-testbench-cli: mapping: " + mapping + "\n"), qPrintable(err));

        QProcess shell;
        shell.setProcessEnvironment(cliEnvironment());
        shell.start("sh", {"-c", "exec '" + cliProgram() + "' replay '" + file + "' " + mapping});
        QVERIFY(shell.waitForFinished(60'000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), QString::fromStdString(pasted.out));
    }

    // INT, TERM and HUP while the capture is checked against a script (a stream of many passes
    // there), or while EXPECTED is a named pipe no writer has opened yet, end the program as
    // everywhere: 128 and the signal's number, not a script's or a file's error.
    void signalWhileChecking_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("namedPipe");
        QTest::newRow("INT, a long script") << SIGINT << false;
        QTest::newRow("TERM, a long script") << SIGTERM << false;
        QTest::newRow("HUP, a long script") << SIGHUP << false;
        QTest::newRow("TERM, waiting for a named pipe's writer") << SIGTERM << true;
        QTest::newRow("INT, waiting for a named pipe's writer") << SIGINT << true;
    }
    void signalWhileChecking()
    {
        QFETCH(int, signal);
        QFETCH(bool, namedPipe);
        WireSteps steps;
        const QString vcd = captureFile("checked", steps.frame({0x2041}));
        const QString script = path(namedPipe ? "check.fifo" : "long-check.txt");
        QFile::remove(script);
        if (namedPipe)
            QCOMPARE(::mkfifo(script.toLocal8Bit().constData(), 0600), 0);
        else
            QVERIFY(writeFile(script, "stream --passes 2147483647\n"));
        QProcess p;
        p.setProcessEnvironment(cliEnvironment());
        p.start(cliProgram(), {"replay", vcd, "--expect", script});
        QVERIFY(p.waitForStarted());
        QByteArray err;
        if (namedPipe) { // the named pipe is read as the call is checked, before the capture
            QTRY_VERIFY_WITH_TIMEOUT(catchesStops(p.processId()), 60'000);
        } else { // the summary comes once the capture is read; the check runs after it
            QDeadlineTimer deadline(60'000);
            while (!err.contains("frame faults:") && p.state() == QProcess::Running && !deadline.hasExpired()) {
                p.waitForReadyRead(100);
                err += p.readAllStandardError();
            }
            QVERIFY2(err.contains("frame faults:") && p.state() == QProcess::Running, err.constData());
        }
        ::kill(pid_t(p.processId()), signal);
        const bool ended = p.waitForFinished(20'000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the signal did not end the check");
        err += p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 128 + signal, err.constData());
        QVERIFY2(err.endsWith("kld-testbench-cli: interrupted\n"), err.constData());
        if (namedPipe) // stopped before the capture was read: no write was told
            QCOMPARE(p.readAllStandardOutput(), QByteArray());
    }

    // A stop that came before the program reached a named pipe no writer has opened ends the
    // replay there (status 130), whether FILE or EXPECTED is the pipe: the open does not wait for a
    // writer that never comes. A writer opens the pipe after 10 s, so a wait that would have gone
    // on for ever ends, and is seen.
    void stopBeforeANamedPipe_data()
    {
        QTest::addColumn<bool>("expected"); // the pipe is EXPECTED, else the capture
        QTest::newRow("the capture") << false;
        QTest::newRow("what is expected") << true;
    }
    void stopBeforeANamedPipe()
    {
        QFETCH(bool, expected);
        WireSteps steps;
        const QString vcd = captureFile("before-pipe", steps.frame({0x2041}));
        const QString fifo = path("never.fifo");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        std::atomic<bool> stop{true};
        std::atomic<bool> released{false};
        std::thread writer([&] {
            for (int i = 0; i < 100 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (released.exchange(true))
                return;
            const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY); // the end of a wait
            if (fd >= 0)
                ::close(fd);
        });
        TestBus bus;
        const CliRun run = runCliHere(
            bus, expected ? QStringList{"replay", vcd, "--expect", fifo} : QStringList{"replay", fifo}, {}, &stop);
        const bool waited = released.exchange(true);
        writer.join();
        QVERIFY2(!waited, "the open waited for the named pipe's writer");
        QVERIFY2(run.status == 130, run.err.c_str());
        QVERIFY2(QString::fromStdString(run.err).contains("interrupted"), run.err.c_str());
    }

    // An Icarus Verilog testbench drives the chips' lines (a chain of two, then a chip on the bus),
    // with x and z on the lines and a 1 ps timescale: the replay finds the writes it meant.
    void icarusTestbench()
    {
        const QString source = QFINDTESTDATA("data/chip_lines_tb.v");
        QVERIFY(!source.isEmpty());
        QVERIFY(runTool("iverilog", {"-o", "chips.vvp", source}, m_dir.path()));
        QVERIFY(runTool("vvp", {"-n", "chips.vvp"}, m_dir.path()));
        const CliRun run = cli({"replay", path("chip_lines.vcd")});
        QVERIFY2(run.status == 0, run.err.c_str());
        const QStringList lines = writeLines(run);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].endsWith("chip 1            Digit 0 Plane 0    0x48 'H'"), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith("chip 2            Digit 0 Plane 0    0x69 'i'"), qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith("chip 2            Configuration      0x01 normal operation, blink off, slow"),
                 qPrintable(lines[2]));
        QVERIFY2(lines[3].endsWith("0x51 (driver 2)   Digit 3 Plane 1    0x21 '!'"), qPrintable(lines[3]));
        const QString err = QString::fromStdString(run.err);
        QVERIFY2(err.contains("mapping: --map clk=sclk,din=mosi,load=cs_n,scl=scl,sda=sda\n"), qPrintable(err));
        QVERIFY(err.contains("written by Icarus Verilog, timescale 1 ps"));
        QVERIFY(err.contains("2 chips on the chain"));
        QVERIFY(err.contains("frame faults: none"));
        QVERIFY2(QRegularExpression("x: [1-9][0-9]*, z: [1-9]").match(err).hasMatch(), qPrintable(err));
        QVERIFY(lineTimeMs(lines[3]) > lineTimeMs(lines[2]));
    }

    // A capture arriving through a pipe a frame at a time: each write is printed once its frame has
    // come, before the writer sends the next; the end of the input ends the replay with its summary,
    // status 0. Ctrl-C ends it the same way, status 130.
    void livePipe_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("to the end of the input") << false;
        QTest::newRow("ended by Ctrl-C") << true;
    }
    void livePipe()
    {
        QFETCH(bool, interrupt);
        WireSteps steps;
        steps.frame({0x2041}).frame({0x2142}).frame({0x2243});
        const std::vector<LevelChange> changes = steps.changes(5);
        // The changes up to each LOAD rise (after the first moment's levels), one piece a frame.
        std::vector<std::vector<LevelChange>> pieces(1);
        for (const LevelChange &c : changes) {
            pieces.back().push_back(c);
            if (c.channel == 1 && c.level == Level::High && c.time > 0)
                pieces.emplace_back();
        }
        pieces.pop_back();
        QCOMPARE(pieces.size(), size_t(3));

        QProcess p;
        p.setProcessEnvironment(cliEnvironment());
        p.start(cliProgram(), {"replay", "-"});
        QVERIFY(p.waitForStarted());
        p.write(QByteArray::fromStdString(vcdHeader(benchNames())));
        QByteArray out;
        const QStringList chars{"'A'", "'B'", "'C'"};
        const int frames = interrupt ? 1 : 3;
        for (int k = 0; k < frames; ++k) {
            p.write(QByteArray::fromStdString(vcdChanges(pieces[size_t(k)])));
            QDeadlineTimer deadline(20'000);
            while (QString::fromUtf8(out).count('\n') < k + 1 && !deadline.hasExpired()
                   && p.state() == QProcess::Running) {
                p.waitForReadyRead(100);
                out += p.readAllStandardOutput();
            }
            const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), k + 1);
            QVERIFY2(lines.last().endsWith("Digit " + QString::number(k) + " Plane 0    0x4" + QString::number(k + 1)
                                           + " " + chars[k]),
                     qPrintable(lines.last()));
        }
        if (interrupt)
            ::kill(pid_t(p.processId()), SIGINT);
        else
            p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20'000));
        out += p.readAllStandardOutput();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), interrupt ? 130 : 0);
        QCOMPARE(QString::fromUtf8(out).count('\n'), frames);
        QVERIFY2(err.contains("replay of standard input: VCD")
                     && err.contains(interrupt ? "  1 register write;" : "  3 register writes;"),
                 qPrintable(err));
        if (interrupt)
            QVERIFY(err.endsWith("kld-testbench-cli: interrupted\n"));
    }

    // sigrok-cli itself writing into the pipe: the bench's recording converted on the way, checked
    // against its script; and a live acquisition (sigrok's demo device) replayed to its end.
    void sigrokIntoAPipe()
    {
        const QString vcd =
            record("piped", {"--spi", "--drivers", "2"}, "config --normal\ntext OK\n--driver 2 text ok\n");
        QVERIFY(!vcd.isEmpty());
        const QString shell = "sigrok-cli -i '%1' -O vcd | '%2' --spi --drivers 2 replay - --expect '%3'";
        QProcess p;
        p.setProcessEnvironment(cliEnvironment());
        p.start("bash", {"-o", "pipefail", "-c", shell.arg(vcd, cliProgram(), path("piped.txt"))});
        QVERIFY(p.waitForFinished(60'000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count('\n'), 5);
        QVERIFY(err.contains("written by libsigrok"));
        QVERIFY(err.contains("as expected: the capture's 5 register writes are those of"));

        // The command line the README gives, with the demo device for an analyser.
        QProcess live;
        live.setProcessEnvironment(cliEnvironment());
        live.start("bash", {"-o", "pipefail", "-c",
                            "sigrok-cli -d demo:analog_channels=0 --config samplerate=100k --samples 20000 -O vcd | '"
                                + cliProgram() + "' replay - --map spi:clk=D0:mosi=D1:cs=D2"});
        QVERIFY(live.waitForFinished(60'000));
        const QString liveErr = QString::fromUtf8(live.readAllStandardError());
        QVERIFY2(live.exitCode() == 0, qPrintable(liveErr));
        QVERIFY2(liveErr.contains("replay of standard input: VCD, written by libsigrok")
                     && liveErr.contains("LOAD frames"),
                 qPrintable(liveErr));
    }
};

int runCliReplayTests(int argc, char **argv)
{
    TestCliReplay tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_replay.moc"
