// The VCD reader: every writer's dialect, the limits on bad input, pipes, block edges and the stop flag.
#include "capture_reading.h"
#include "core/replay/vcd_reader.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{

// The changes of a generated VCD of `channels` one-bit signals and the text it is written as:
// identifiers of one to three characters, several changes on a timestamp's line now and then,
// long gaps; the text is over 64 KiB so words straddle the reader's blocks.
struct Generated {
    QByteArray text;
    QStringList lines;
};

Generated generatedVcd(int channels, int steps, unsigned seed)
{
    std::mt19937 random(seed);
    Generated g;
    QByteArray &t = g.text;
    t += "$timescale 10 ns $end\n$scope module gen $end\n";
    QList<QByteArray> ids;
    for (int i = 0; i < channels; ++i) {
        QByteArray id;
        int k = i;
        do {
            id += char('!' + k % 94);
            k /= 94;
        } while (k);
        if (i % 7 == 3)
            id += "#$"; // longer identifiers, with characters VCD syntax also uses
        ids << id;
        t += "$var wire 1 " + id + " s" + QByteArray::number(i) + " $end\n";
    }
    t += "$upscope $end\n$enddefinitions $end\n";
    std::vector<int> level(size_t(channels), -1);
    int64_t time = 0;
    for (int s = 0; s < steps; ++s) {
        time += 1 + int64_t(random() % 3 == 0 ? random() % 1'000'000'000 : random() % 50);
        t += '#' + QByteArray::number(time);
        const int changes = 1 + int(random() % 3);
        for (int c = 0; c < changes; ++c) {
            const int ch = int(random() % unsigned(channels));
            const int v = int(random() % 2);
            t += (random() % 2 ? ' ' : '\n') + QByteArray::number(v) + ids[ch];
            if (level[size_t(ch)] != v)
                g.lines << QString("%1 gen.s%2 %3").arg(time).arg(ch).arg(v);
            level[size_t(ch)] = v;
        }
        t += '\n';
    }
    return g;
}

// Delivers SIGUSR1 without restarting the call it interrupts, as the command line's handlers do.
void installInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, nullptr);
}

} // namespace

class TestVcdReader : public QObject
{
    Q_OBJECT

private slots:
    void dialects_data()
    {
        QTest::addColumn<QByteArray>("vcd");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("changes");

        // As Debian's sigrok-cli converts: a line before the header, every change of a time on its
        // line, identifiers '!' to '&' including '$'.
        QTest::newRow("sigrok-cli") << QByteArray("META samplerate: 1000000\n$date Mon Jan 4 2027 $end\n"
                                                  "$version libsigrok 0.5.2 $end\n$comment\n  Acquisition with 2/2 "
                                                  "channels at 1 MHz\n$end\n$timescale 1 us $end\n$scope module "
                                                  "libsigrok $end\n$var wire 1 ! D0 $end\n$var wire 1 $ D1 $end\n"
                                                  "$upscope $end\n$enddefinitions $end\n#0 0! 1$\n#5 1! 0$\n#9 0!\n#12")
                                    << QStringList{"libsigrok.D0", "libsigrok.D1"}
                                    << QStringList{"0 libsigrok.D0 0", "0 libsigrok.D1 1", "5 libsigrok.D0 1",
                                                   "5 libsigrok.D1 0", "9 libsigrok.D0 0"};
        // Sections of any kind anywhere, also between changes; words of a comment of any length.
        QTest::newRow("sections anywhere")
            << QByteArray("$comment written by hand $end $timescale 1ns $end $var wire 1 a clk $end "
                          "$vendor_thing some words $end $enddefinitions $end #0 1a $comment #5 0a "
                          + QByteArray(10000, 'w') + " $end #7 0a $date later $end #8 1a")
            << QStringList{"clk"} << QStringList{"0 clk 1", "7 clk 0", "8 clk 1"};
        // Scopes nested and left: each variable by its dotted path.
        QTest::newRow("scopes") << QByteArray(
            "$timescale 1 ps $end $scope module tb $end $var wire 1 ! clk $end $scope module dut $end "
            "$var wire 1 \" cs_n $end $upscope $end $var wire 1 # done $end $upscope $end "
            "$enddefinitions $end #1 1! 0\" 1#")
                                << QStringList{"tb.clk", "tb.dut.cs_n", "tb.done"}
                                << QStringList{"1 tb.clk 1", "1 tb.dut.cs_n 0", "1 tb.done 1"};
        // One identifier for the same net seen in two scopes (as simulators write ports).
        QTest::newRow("one identifier, two variables")
            << QByteArray("$scope module top $end $var wire 1 % sck $end $scope module chip $end $var wire 1 % clk "
                          "$end $upscope $end $upscope $end $enddefinitions $end #3 1% #4 0%")
            << QStringList{"top.sck", "top.chip.clk"}
            << QStringList{"3 top.sck 1", "3 top.chip.clk 1", "4 top.sck 0", "4 top.chip.clk 0"};
        // Identifiers of many printable characters, '#' and '$' among them.
        QTest::newRow("long identifiers")
            << QByteArray("$var wire 1 #$#{}~ a $end $var wire 1 $end$ b $end $enddefinitions $end "
                          "#2 1#$#{}~ 0$end$ #6 0#$#{}~")
            << QStringList{"a", "b"} << QStringList{"2 a 1", "2 b 0", "6 a 0"};
        // Vectors bit by bit (MSB first, either range order, the range in the name or beside it),
        // shorter values extended with 0 or their x/z, and a 1-bit b value as a scalar.
        QTest::newRow("vectors")
            << QByteArray("$var wire 4 v bus [3:0] $end $var wire 2 w up[0:1] $end $var reg 1 s one $end "
                          "$var wire 1 k bit [5] $end $enddefinitions $end "
                          "#0 b1010 v b01 w b1 s B0 k #1 b11 v bz w b0 s #2 bx1 v")
            << QStringList{"bus[3]", "bus[2]", "bus[1]", "bus[0]", "up[0]", "up[1]", "one", "bit[5]"}
            << QStringList{"0 bus[3] 1", "0 bus[2] 0", "0 bus[1] 1", "0 bus[0] 0", "0 up[0] 0", "0 up[1] 1",
                           "0 one 1",    "0 bit[5] 0", "1 bus[3] 0", "1 bus[0] 1", "1 up[0] z", "1 up[1] z",
                           "1 one 0",    "2 bus[3] x", "2 bus[2] x", "2 bus[1] x"};
        // Reals, strings and events are declared and changed but offered as no channel.
        QTest::newRow("reals and strings ignored")
            << QByteArray("$var real 64 r vref $end $var string 1 t note $end $var event 1 e go $end "
                          "$var wire 1 a sda $end $enddefinitions $end #0 r3.3 r sHello t 1e 1a #1 R1e-3 r 0a")
            << QStringList{"sda"} << QStringList{"0 sda 1", "1 sda 0"};
        // $dumpvars, $dumpall, $dumpon and $dumpoff hold ordinary changes; a level repeated is no change.
        QTest::newRow("dump sections") << QByteArray(
            "$var wire 1 a x $end $enddefinitions $end #0 $dumpvars 0a $end #1 1a #2 $dumpall 1a $end "
            "#3 $dumpoff xa $end #4 $dumpon 0a $end #5 0a")
                                       << QStringList{"x"} << QStringList{"0 x 0", "1 x 1", "3 x x", "4 x 0"};
        // std_logic as GHDL and others write it: h and l are levels, u, w and - unknown.
        QTest::newRow("std_logic values")
            << QByteArray("$var wire 1 a p $end $var wire 1 b q $end $enddefinitions $end #0 ha ub #1 la wb #2 -a Zb")
            << QStringList{"p", "q"} << QStringList{"0 p 1", "0 q x", "1 p 0", "2 p x", "2 q z"};
        // Tabs, carriage returns and no whitespace at the end.
        QTest::newRow("CRLF and tabs") << QByteArray(
            "$var\twire 1 a\tn $end\r\n$enddefinitions $end\r\n#0\r\n1a\r\n#10 0a")
                                       << QStringList{"n"} << QStringList{"0 n 1", "10 n 0"};
    }
    void dialects()
    {
        QFETCH(QByteArray, vcd);
        QFETCH(QStringList, channels);
        QFETCH(QStringList, changes);
        const CaptureRead r = readBytes(vcd, "x.vcd");
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.format, std::string("VCD"));
        QCOMPARE(r.channelNames(), channels);
        QCOMPARE(r.changeLines(), changes);
        // The same through a pipe that brings a few bytes at a time.
        const CaptureRead piped = readThroughPipe(vcd, {}, 3);
        QVERIFY2(piped.opened && !piped.problem, qPrintable(piped.problemText()));
        QCOMPARE(piped.changeLines(), changes);
    }

    void headerFacts_data()
    {
        QTest::addColumn<QByteArray>("vcd");
        QTest::addColumn<quint64>("numerator");
        QTest::addColumn<quint64>("denominator");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<qint64>("lastTime");

        const QByteArray body = " $var wire 1 a n $end $enddefinitions $end #0 1a #1000000000 0a #1000000005";
        QTest::newRow("1 ps, edges a millisecond apart")
            << QByteArray("$version Icarus Verilog $end $timescale 1ps $end" + body) << quint64(1)
            << quint64(1'000'000'000'000) << "Icarus Verilog" << false << qint64(1'000'000'005);
        QTest::newRow("10 ns over lines") << QByteArray("$timescale\n  10\n  ns\n$end" + body) << quint64(10)
                                          << quint64(1'000'000'000) << "" << false << qint64(1'000'000'005);
        QTest::newRow("100 fs") << QByteArray("$timescale 100 fs $end" + body) << quint64(100)
                                << quint64(1'000'000'000'000'000) << "" << false << qint64(1'000'000'005);
        QTest::newRow("1 s") << QByteArray("$timescale 1 s $end" + body) << quint64(1) << quint64(1) << "" << false
                             << qint64(1'000'000'005);
        QTest::newRow("none named: 1 ns")
            << QByteArray(body) << quint64(1) << quint64(1'000'000'000) << "" << false << qint64(1'000'000'005);
        // The bench's own recordings: gaps were shortened unless the summary says none were.
        const QByteArray bench = "$version kld-testbench virtual board $end $comment\nIdle gaps longer than 10 ms are "
                                 "shortened to 10 ms.\nSummary: 9 port writes, 0 lost; ";
        QTest::newRow("bench recording, gaps cut")
            << QByteArray(bench + "2 idle gaps shortened, 1.000 s cut out in all. $end $timescale 1 us $end" + body)
            << quint64(1) << quint64(1'000'000) << "kld-testbench virtual board" << true << qint64(1'000'000'005);
        QTest::newRow("bench recording, none cut")
            << QByteArray(bench + "0 idle gaps shortened, 0.000 s cut out in all. $end $timescale 1 us $end" + body)
            << quint64(1) << quint64(1'000'000) << "kld-testbench virtual board" << false << qint64(1'000'000'005);
    }
    void headerFacts()
    {
        QFETCH(QByteArray, vcd);
        const CaptureRead r = readBytes(vcd);
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QTEST(quint64(r.header.unit.numerator), "numerator");
        QTEST(quint64(r.header.unit.denominator), "denominator");
        QTEST(QString::fromStdString(r.header.writer), "writer");
        QTEST(r.header.idleGapsShortened, "shortened");
        QTEST(qint64(r.lastTime), "lastTime");
        QVERIFY(!r.header.sampled);
        // Never resampled: two edges, whatever the time between them.
        QCOMPARE(r.changes.size(), size_t(2));
    }

    void xAndZCounted()
    {
        const CaptureRead r = readBytes("$var wire 1 a sda $end $var wire 2 b v $end $enddefinitions $end "
                                        "#0 za bxx b #1 1a #2 za bz1 b #3 xa #4 xa");
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.unknown, quint64(3)); // v[1], v[0] at 0 and sda at 3; the repeated x is no change
        QCOMPARE(r.released, quint64(3)); // sda at 0 and 2, v[1] at 2
    }

    // Bad input: a message with its line, never a hang, a crash or memory without a bound.
    void problems_data()
    {
        QTest::addColumn<QByteArray>("vcd");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("changesBefore");

        const QByteArray head = "$var wire 1 a n $end\n$enddefinitions $end\n";
        QTest::newRow("time backwards") << QByteArray(head + "#5 1a\n#7 0a\n#6 1a\n")
                                        << "line 5: the time goes back, from #7 to #6" << 2;
        QTest::newRow("undeclared identifier")
            << QByteArray(head + "#0 1a\n1q\n") << "line 4: a value for the identifier \"q\", which no $var declares"
            << 1;
        QTest::newRow("not a level") << QByteArray(head + "#0 1a\nb102 a\n")
                                     << "line 4: \"102\" is not a value of 0, 1, x and z" << 1;
        QTest::newRow("not a timestamp") << QByteArray(
            head + "#0 1a\n#12a\n") << "line 4: \"#12a\" is not a timestamp (# and a whole number of the timescale)"
                                         << 1;
        QTest::newRow("timestamp beyond 64 bits")
            << QByteArray(head + "#99999999999999999999 1a\n")
            << "line 3: \"#99999999999999999999\" is not a timestamp (# and a whole number of the timescale)" << 0;
        QTest::newRow("negative timestamp")
            << QByteArray(head + "#-5 1a\n")
            << "line 3: \"#-5\" is not a timestamp (# and a whole number of the timescale)" << 0;
        QTest::newRow("stray word") << QByteArray(head + "#0 1a\n%hello\n")
                                    << "line 4: \"%hello\" is neither a timestamp nor a value change" << 1;
        QTest::newRow("value without identifier")
            << QByteArray(head + "#0 1\n") << "line 3: the value \"1\" has no identifier" << 0;
        QTest::newRow("vector without identifier")
            << QByteArray(head + "#0 b10") << "line 3: the VCD ends after a value with no identifier" << 0;
        QTest::newRow("a megabyte identifier")
            << QByteArray(head + "#0 1" + QByteArray(1 << 20, 'q') + "\n")
            << "line 3: a word longer than 4096 characters (an identifier, name or value cannot be that long)" << 0;
        QTest::newRow("a megabyte identifier declared")
            << QByteArray("$var wire 1 " + QByteArray(1 << 20, 'q') + " n $end\n")
            << "line 1: a word longer than 4096 characters (an identifier, name or value cannot be that long)" << 0;
        QTest::newRow("header cut short") << QByteArray("$timescale 1 ns $end\n$var wire 1 a n $end\n$scope module m")
                                          << "line 3: the VCD ends inside a section that has no $end" << 0;
        QTest::newRow("no $enddefinitions")
            << QByteArray("$var wire 1 a n $end\n") << "line 2: the VCD ends before $enddefinitions" << 0;
        QTest::newRow("no signals")
            << QByteArray("$var real 64 r v $end $enddefinitions $end #0 r1 r")
            << "line 1: the VCD declares no logic signals (only reals, strings or events, or none at all)" << 0;
        QTest::newRow("bad timescale")
            << QByteArray("$timescale 3 parsecs $end")
            << "line 1: the timescale \"3parsecs\" is not a number and a unit (s, ms, us, ns, ps, fs)" << 0;
        QTest::newRow("bad size") << QByteArray("$var wire wide a n $end")
                                  << "line 1: the size of $var \"n\" is not a positive number: \"wide\"" << 0;
        QTest::newRow("$var too long")
            << QByteArray("$var wire 1 a n [1] b c d e f g h i j k l m n o p q r s t u v w x y z $end")
            << "line 1: a $var with more words than a type, a size, an identifier, a name and a range" << 0;
    }
    void problems()
    {
        QFETCH(QByteArray, vcd);
        QFETCH(QString, problem);
        QFETCH(int, changesBefore);
        const CaptureRead r = readBytes(vcd, "bad.vcd");
        QVERIFY(!r.opened || r.problem);
        QCOMPARE(r.problemText(), problem);
        QCOMPARE(int(r.changes.size()), changesBefore);
    }

    // 100,000 signals declared: refused at the limit, with its line, before the names pile up.
    void tooManySignals()
    {
        QByteArray vcd;
        for (int i = 0; i < 100'000; ++i)
            vcd += "$var wire 1 i" + QByteArray::number(i) + " s" + QByteArray::number(i) + " $end\n";
        vcd += "$enddefinitions $end\n";
        const CaptureRead r = readBytes(vcd);
        QVERIFY(!r.opened);
        QCOMPARE(r.problemText(), QString("line %1: more than 65536 signal bits declared; dump only the module that "
                                          "drives the chips' lines")
                                      .arg(VcdLimits::MaxChannels + 1));
        // A vector too wide to be a bus line is ignored, not split into a million channels.
        const CaptureRead wide = readBytes("$var wire 1000000 m mem $end $var wire 1 a n $end $enddefinitions $end "
                                           "#0 b1 m 1a");
        QVERIFY2(wide.opened && !wide.problem, qPrintable(wide.problemText()));
        QCOMPARE(wide.channelNames(), QStringList{"n"});
    }

    // A file far over the block size, its words cut at every block edge, through a file, a pipe a
    // byte at a time and a pipe in odd pieces; small spans so changes of one word spill over.
    void blockEdges_data()
    {
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("span");
        QTest::newRow("file") << 0 << 1000;
        QTest::newRow("pipe, single bytes") << 1 << 7;
        QTest::newRow("pipe, odd pieces") << 4093 << 1;
        QTest::newRow("pipe, blocks") << 65536 << 4096;
    }
    void blockEdges()
    {
        QFETCH(int, piece);
        QFETCH(int, span);
        const Generated g = generatedVcd(300, piece == 1 ? 20'000 : 60'000, 7);
        QVERIFY(g.text.size() > 4 * qsizetype(InputBlocks::BlockBytes));
        CaptureRead r;
        if (piece == 0) {
            QTemporaryDir dir;
            QFile f(dir.filePath("g.vcd"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(g.text);
            f.close();
            r = readFile(f.fileName(), {}, size_t(span));
        } else {
            r = readThroughPipe(g.text, {}, size_t(piece));
        }
        QVERIFY2(r.opened && !r.problem, qPrintable(r.problemText()));
        QCOMPARE(r.header.channels.size(), size_t(300));
        QCOMPARE(r.changeLines(), g.lines);
    }

    // A writer that trickles: each change is given out as soon as it has arrived, not when a block
    // has filled; the writer goes on only when the reader has it.
    void tricklingWriter()
    {
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        auto put = [&](const char *text) { QVERIFY(::write(fds[1], text, strlen(text)) == ssize_t(strlen(text))); };
        put("$var wire 1 a clk $end $enddefinitions $end\n");
        std::atomic<bool> stop{false};
        CaptureOptions options;
        options.stop = &stop;
        // The watchdog stops the reader should it wait for more than it needs.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        CaptureOpening o = openCapture(CaptureSource::descriptor(fds[0]), "-", options);
        QVERIFY(o);
        LevelChange block[64];
        for (int t = 0; t < 5; ++t) {
            std::string line = "#";
            line += std::to_string(t * 10);
            line += t % 2 ? " 1a\n" : " 0a\n";
            put(line.c_str());
            const size_t n = o.reader->read(block);
            QCOMPARE(n, size_t(1));
            QCOMPARE(block[0], (LevelChange{t * 10, 0, t % 2 ? Level::High : Level::Low}));
        }
        // A word cut by the pipe waits for its end.
        put("#5");
        put("0 1a\n");
        QCOMPARE(o.reader->read(block), size_t(1));
        QCOMPARE(block[0].time, int64_t(50));
        ::close(fds[1]);
        QCOMPARE(o.reader->read(block), size_t(0));
        QVERIFY(!o.reader->problem());
        QVERIFY(!o.reader->stopped());
        done = true;
        watchdog.join();
        ::close(fds[0]);
    }

    // A signal while the reader waits on a quiet pipe ends the wait; with the stop flag set it
    // returns 0 and says it stopped, with the changes before it given out.
    void stopWhileWaiting()
    {
        installInterruptHandler();
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const char head[] = "$var wire 1 a clk $end $enddefinitions $end #0 1a\n";
        QVERIFY(::write(fds[1], head, sizeof head - 1) == ssize_t(sizeof head - 1));
        std::atomic<bool> stop{false};
        CaptureOptions options;
        options.stop = &stop;
        CaptureOpening o = openCapture(CaptureSource::descriptor(fds[0]), {}, options);
        QVERIFY(o);
        LevelChange block[8];
        QCOMPARE(o.reader->read(block), size_t(1));
        const pthread_t reader = pthread_self();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
            pthread_kill(reader, SIGUSR1);
        });
        QCOMPARE(o.reader->read(block), size_t(0));
        stopper.join();
        QVERIFY(o.reader->stopped());
        QVERIFY(!o.reader->problem());
        ::close(fds[1]);
        ::close(fds[0]);
    }
};

int runVcdReaderTests(int argc, char **argv)
{
    TestVcdReader tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_vcd_reader.moc"
