// The command-line program run as a process: exit statuses, what goes to stdout and stderr,
// scripts, no widgets and no display, colour only on a terminal, Ctrl-C while recording.
#include "cli/cli_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A recording as the recorder finished it: the writes its summary counts (-1 without one), and
// whether it ends with the closing time line, with chip select high (SPI_CS is the variable 'b').
struct Recording {
    long long writes = -1;
    bool closed = false;
    bool chipSelectHigh = false;
};

Recording readRecording(const QString &path)
{
    QFile file(path);
    Recording r;
    if (!file.open(QIODevice::ReadOnly))
        return r;
    const QByteArray vcd = file.readAll();
    const QRegularExpressionMatch summary =
        QRegularExpression("Summary: (\\d+) port writes, 0 lost").match(QString::fromLatin1(vcd.left(2000)));
    if (summary.hasMatch())
        r.writes = summary.captured(1).toLongLong();
    const QByteArray last = vcd.mid(vcd.lastIndexOf('\n', vcd.size() - 2) + 1);
    r.closed = vcd.endsWith("\n") && last.startsWith('#');
    const qsizetype high = vcd.lastIndexOf("\n1b\n"), low = vcd.lastIndexOf("\n0b\n");
    r.chipSelectHigh = high > low;
    return r;
}

// The first child of process `pid` (script(1)'s: the program it runs on its terminal); 0 when none.
qint64 childOf(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return children.readAll().trimmed().split(' ').first().toLongLong();
}

QString signalName(int signal) { return signal == SIGINT ? "INT" : signal == SIGTERM ? "TERM" : "HUP"; }

// The process's standard output: a pipe whose reader closed its end before the program writes a
// byte, or /dev/full.
void outputThatTakesNothing(QProcess &process, bool closedPipe)
{
    if (closedPipe)
        process.setChildProcessModifier([] {
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
            }
        });
    else
        process.setStandardOutputFile("/dev/full");
}
} // namespace

class TestCliProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void exitStatusesAndStreams_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // what stdout begins with; empty: nothing
        QTest::addColumn<QString>("err"); // what stderr begins with; empty: nothing
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0
                              << "Usage: kld-testbench-cli [OPTIONS] COMMAND"
                              << "";
        QTest::newRow("-h") << QStringList{"-h"} << QByteArray() << 0 << "Usage: kld-testbench-cli"
                            << "";
        QTest::newRow("version") << QStringList{"--version"} << QByteArray() << 0 << "kld-testbench-cli 1.0.0\n"
                                 << "";
        QTest::newRow("a write on the simulated port")
            << QStringList{"--simulate", "write", "0x20", "0x53"} << QByteArray() << 0 << ""
            << "";
        QTest::newRow("blink") << QStringList{"--simulate", "blink"} << QByteArray() << 0
                               << "high (the virtual chips' BLINK, simulated port)\n"
                               << "";
        QTest::newRow("bad input") << QStringList{"--simulate", "write", "nosuch", "0"} << QByteArray() << 2 << ""
                                   << "kld-testbench-cli: write: unknown register \"nosuch\"\nusage: write REG DATA\n";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QByteArray() << 2 << ""
                                        << "kld-testbench-cli: unknown option --frobnicate\nTry ";
        // A build without libgpiod or libftdi1 has no such backend in its list, and says so.
        QTest::newRow("a GPIO chip that is not there")
            << QStringList{"--hardware", "gpio-lines:/dev/gpiochip4095", "write", "0x20", "0x53"} << QByteArray()
            << (KLD_WITH_GPIO ? 1 : 2) << ""
            << (KLD_WITH_GPIO ? "kld-testbench-cli: /dev/gpiochip4095: no such GPIO chip on this computer"
                              : "kld-testbench-cli: no hardware is called \"gpio-lines:/dev/gpiochip4095\"");
        QTest::newRow("a USB adapter that is not there")
            << QStringList{"--hardware", "usb-bitbang:KLD-NO-SUCH-SERIAL/A", "write", "0x20", "0x53"} << QByteArray()
            << (KLD_WITH_USB_BITBANG ? 1 : 2) << ""
            << (KLD_WITH_USB_BITBANG
                    ? "kld-testbench-cli: USB adapter KLD-NO-SUCH-SERIAL: not found — plug it in, then run the"
                    : "kld-testbench-cli: no hardware is called \"usb-bitbang:KLD-NO-SUCH-SERIAL/A\"");
        QTest::newRow("a script's error on line 3 from stdin")
            << QStringList{"--simulate", "run", "-"} << QByteArray("config --normal\ntext AB\nwrite 0x20\nshow\n") << 2
            << ""
            << "kld-testbench-cli: (standard input):3: write: too few arguments\n";
        QTest::newRow("show after a script") << QStringList{"--simulate", "--spi", "--drivers", "2", "run", "-"}
                                             << QByteArray("config --normal\nscan-limit 1\ntext SIPs\nshow\n") << 0
                                             << "KLD7140 chain position 1 (driver 1), plane 0 shown\n"
                                             << "";
    }
    void exitStatusesAndStreams()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const CliRun run = runCliProcess(args, input);
        QVERIFY2(run.status == status, (std::to_string(run.status) + ": " + run.err).c_str());
        QVERIFY2(run.out.starts_with(out.toStdString()) && (!out.isEmpty() || run.out.empty()), run.out.c_str());
        QVERIFY2(run.err.starts_with(err.toStdString()) && (!err.isEmpty() || run.err.empty()), run.err.c_str());
    }

    // The example of the README: four characters on driver 1, driver 2 blank.
    void readmeExample()
    {
        const CliRun run = runCliProcess({"--simulate", "--spi", "--drivers", "2", "run", "-"},
                                         "config --normal\nscan-limit 1\ntext SIPs\nshow\n");
        QCOMPARE(run.status, 0);
        const std::vector<std::string> lines = linesOf(run.out);
        QCOMPARE(lines.size(), size_t(32));
        QCOMPARE(lines[0], std::string("KLD7140 chain position 1 (driver 1), plane 0 shown"));
        const std::vector<std::string> sips = glyphRows("SIPs");
        for (size_t r = 0; r < 7; ++r) {
            QCOMPARE(lines[1 + r], "  " + sips[r]);
            // Four dark digits of five columns each, behind the same two blanks of indent.
            QCOMPARE(lines[17 + r], std::string("  ..... ..... ..... ....."));
        }
        QCOMPARE(lines[16], std::string("KLD7140 chain position 2 (driver 2), plane 0 shown"));
    }

    // A script file's error names the file and the line; nothing after it runs.
    void scriptFileError()
    {
        const QString path = m_dir.filePath("steps.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# bench steps\nconfig --normal\nintensity 1 2 3 99\nshow\n");
        file.close();
        const CliRun run = runCliProcess({"--simulate", "run", path});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.starts_with("kld-testbench-cli: " + path.toStdString()
                                     + ":3: intensity: intensity \"99\" of digit 3 is not 0 to 15\n"),
                 run.err.c_str());
        QCOMPARE(run.out, std::string());
    }

    // The program loads neither Qt Widgets nor Qt Gui, and runs without any display.
    void noWidgetsNoDisplay()
    {
        QProcess process;
        QProcessEnvironment env = cliEnvironment();
        // Makes the dynamic loader of glibc report each library it loads on standard error, which
        // is read below.
        env.insert("LD_DEBUG", "files");
        process.setProcessEnvironment(env);
        process.start(cliProgram(), {"--simulate", "write", "0x20", "0x53"});
        QVERIFY(process.waitForFinished(120'000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray loaded = process.readAllStandardError();
        // Without this check the two that follow would pass on an empty list.
        QVERIFY2(loaded.contains("libQt6Core"), "the loader's list did not come");
        QVERIFY(!loaded.contains("libQt6Gui"));
        QVERIFY(!loaded.contains("libQt6Widgets"));
        // Confirms that the run above had no display to reach, neither X11 nor Wayland.
        QVERIFY(!cliEnvironment().contains("DISPLAY") && !cliEnvironment().contains("WAYLAND_DISPLAY"));
    }

    // Lit dots are coloured on a terminal, unless NO_COLOR is set to anything (an empty NO_COLOR is
    // not set); never into a pipe; --color says otherwise.
    void colourOnlyOnATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("noColor"); // null: not in the environment
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("a pipe") << false << QString() << "" << false;
        QTest::newRow("a terminal") << true << QString() << "" << true;
        QTest::newRow("a terminal, NO_COLOR") << true << "1"
                                              << "" << false;
        QTest::newRow("a terminal, NO_COLOR empty") << true << ""
                                                    << "" << true;
        QTest::newRow("a terminal, --color=never") << true << QString() << "--color=never" << false;
        QTest::newRow("a terminal, NO_COLOR, --color=always") << true << "1"
                                                              << "--color=always" << true;
        QTest::newRow("a pipe, --color=always") << false << QString() << "--color=always" << true;
        QTest::newRow("a pipe, --color=auto") << false << QString() << "--color=auto" << false;
    }
    void colourOnlyOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, noColor);
        QFETCH(QString, option);
        QFETCH(bool, coloured);
        const QString script = "text SIPs\\ntest on\\nshow\\n";
        const QString command =
            QStringLiteral("printf '%1' | '%2' --simulate %3 run -").arg(script, cliProgram(), option);
        QProcess process;
        QProcessEnvironment env = cliEnvironment();
        env.insert("TERM", "xterm");
        if (!noColor.isNull())
            env.insert("NO_COLOR", noColor);
        process.setProcessEnvironment(env);
        if (terminal) // script(1) gives the program a terminal of its own
            process.start("script", {"-qec", command, "/dev/null"});
        else
            process.start("sh", {"-c", command});
        QVERIFY(process.waitForFinished(120'000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY(out.contains("#####"));
        QCOMPARE(out.contains("\x1b[31m#####"), coloured);
        QCOMPARE(out.contains('\x1b'), coloured);
    }

    // A recording cut by a file-size limit is told at once, with what the file holds, and ends the
    // run with status 1, however long it was to go on (a day, here); the limit does not kill the
    // program. In a script, the line it stopped at is told too.
    void recordingCutShort_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told"); // before the recorder's words
        QTest::newRow("a number of passes") << "stream --passes 20000"
                                            << "";
        QTest::newRow("a day's stream") << "stream --seconds 86400"
                                        << "";
        QTest::newRow("a day's stream in a script")
            << "run {script}"
            << "kld-testbench-cli: {script}:2: stopped: the recording cannot go on\n";
    }
    void recordingCutShort()
    {
        QFETCH(QString, command);
        QFETCH(QString, told);
        const QString script = m_dir.filePath("cut.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("test on\nstream --seconds 86400\ntest off\n") > 0);
        file.close();
        command.replace("{script}", script);
        told.replace("{script}", script);
        const QString path = m_dir.filePath("cut.vcd");
        QFile::remove(path);
        QFile::remove(m_dir.filePath("cut.pvs"));
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.start("sh",
                      {"-c", "ulimit -f 64; exec \"$0\" --simulate --record \"$1\" " + command, cliProgram(), path});
        QVERIFY2(process.waitForFinished(120'000), "the failed recording was not told until the run's end");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QRegularExpression recorder("kld-testbench-cli: the recording stopped: .*File too large\\. The file "
                                          "holds the first (\\d+) writes in full\\.\n$");
        const QRegularExpressionMatch match = recorder.match(err);
        QVERIFY2(match.hasMatch() && match.capturedStart() == told.size() && err.startsWith(told), qPrintable(err));
        QVERIFY(match.captured(1).toLongLong() > 0);
        QVERIFY(QFileInfo(path).size() <= 64 * 1024);
    }

    // Ctrl-C during a recorded stream ends it; the recording is closed whole, nothing lost.
    void interruptClosesTheRecording()
    {
        const QString path = m_dir.filePath("stream.vcd");
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        // 86400 seconds are a whole day, so within the test's waiting time it is the signal that
        // ends the stream.
        process.start(cliProgram(), {"--simulate", "--record", path, "stream", "--seconds", "86400"});
        QVERIFY(process.waitForStarted());
        // Once writes reach the file, the stream is running.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 4096, 60'000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The shell's convention of 128 plus the signal number, with SIGINT being 2. The exit is
        // still a normal one: the program returns this value itself and is not killed.
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(process.readAllStandardError(), QByteArray("kld-testbench-cli: interrupted\n"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray vcd = file.readAll();
        const QRegularExpression summary("Summary: (\\d+) port writes, 0 lost");
        // The summary is looked for near the start of the file, so the first 2000 bytes are
        // enough.
        const QRegularExpressionMatch match = summary.match(QString::fromLatin1(vcd.left(2000)));
        QVERIFY2(match.hasMatch(), vcd.left(600).constData());
        // Zero would pass the remainder check below, so at least one pass is demanded first. A
        // pass is 35 writes here: 350 is ten whole passes, while 360 would mean one was cut.
        QVERIFY(match.captured(1).toLongLong() >= 35);
        QCOMPARE(match.captured(1).toLongLong() % 35, 0); // whole passes
        QVERIFY(vcd.endsWith("\n"));
        // The search starts at size - 2 to step over the final line end. In "1a\n#20\n", of 7
        // bytes, it finds the line end at 2, and the text from 3 on is "#20\n".
        const QByteArray last = vcd.mid(vcd.lastIndexOf('\n', vcd.size() - 2) + 1);
        QVERIFY2(last.startsWith('#'), last.constData()); // the closing time line
    }

    // INT, TERM and HUP end the program as its own end does, wherever it is: in a stream, or waiting
    // for a script's next line on a pipe, for a named pipe's writer, for a font file on standard
    // input, in a sleep. It stops at once, before its next register write (the one under way
    // finishes, chip select high again), closes the recording whole and exits with 128 + the
    // signal; nothing that comes after the signal is written.
    void signalsEndItAsExitDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("streams"); // writes are made before the signal
        QTest::addColumn<bool>("terminal"); // standard input a terminal (script(1)'s), else a pipe
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const QByteArray name = signalName(signal).toLatin1();
            QTest::newRow(name + ", a stream")
                << signal << QStringList{"stream", "--seconds", "86400"} << true << false;
            QTest::newRow(name + ", waiting for a script line on a pipe")
                << signal << QStringList{"run", "-"} << false << false;
            QTest::newRow(name + ", waiting for a script line on a terminal")
                << signal << QStringList{"run", "-"} << false << true;
            QTest::newRow(name + ", waiting for a named pipe's writer")
                << signal << QStringList{"run", "{fifo}"} << false << false;
            QTest::newRow(name + ", a sleep in a script") << signal << QStringList{"run", "{sleep}"} << false << false;
        }
    }
    void signalsEndItAsExitDoes()
    {
        QFETCH(int, signal);
        QFETCH(QStringList, command);
        QFETCH(bool, streams);
        QFETCH(bool, terminal);
        const QString fifo = m_dir.filePath("script.fifo");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString sleep = m_dir.filePath("sleep.txt");
        QFile sleepScript(sleep);
        QVERIFY(sleepScript.open(QIODevice::WriteOnly) && sleepScript.write("sleep 86400s\nwrite 0x20 0x53\n") > 0);
        sleepScript.close();
        command.replaceInStrings("{fifo}", fifo);
        command.replaceInStrings("{sleep}", sleep);
        const QString path = m_dir.filePath("signalled.vcd");
        QFile::remove(path);
        QFile::remove(m_dir.filePath("signalled.pvs")); // the PulseView setup beside it

        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        const QStringList args = QStringList{"--simulate", "--record", path} + command;
        if (terminal) // script(1) runs the program on a terminal of its own, its exit status passed on
            process.start("script", {"-qec", "exec '" + cliProgram() + "' " + args.join(' '), "/dev/null"});
        else
            process.start(cliProgram(), args);
        QVERIFY(process.waitForStarted());
        qint64 pid = process.processId();
        if (terminal)
            QTRY_VERIFY_WITH_TIMEOUT((pid = childOf(process.processId())) > 0, 60'000);
        // Standard input stays open and empty: a line that never comes.
        QTRY_VERIFY_WITH_TIMEOUT(catchesStops(pid), 60'000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > (streams ? 4096 : 0), 60'000);
        ::kill(pid_t(pid), signal);
        QVERIFY2(process.waitForFinished(60'000), "the signal did not end the program");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        const QByteArray told = process.readAllStandardError() + process.readAllStandardOutput();
        QVERIFY2(told.trimmed().endsWith("interrupted"), told.constData()); // a terminal ends lines with CR LF
        const Recording recording = readRecording(path);
        QVERIFY(recording.closed);
        QVERIFY(recording.chipSelectHigh);
        if (streams) {
            QVERIFY(recording.writes >= 35);
            QCOMPARE(recording.writes % 35, 0); // whole register writes
        } else {
            QCOMPARE(recording.writes, 0);
        }
    }

    // A font file read from standard input: a signal while it waits for the file's bytes ends the
    // program, and no upload goes out.
    void signalWhileReadingAFontFile()
    {
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.start(cliProgram(), {"--simulate", "upload", "-"});
        QVERIFY(process.waitForStarted());
        process.write("Font 0\r\nData 01111111\r\n"); // a start, and then nothing more
        QTRY_VERIFY_WITH_TIMEOUT(catchesStops(process.processId()), 60'000);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(process.waitForFinished(60'000), "the signal did not end the program");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 143);
        QCOMPARE(process.readAllStandardError(), QByteArray("kld-testbench-cli: interrupted\n"));
    }

    // A script that never ends its line (a device of zeros, a pipe with one endless line) is refused
    // as soon as the NUL or the 4097th character is read, with status 2: not read for ever.
    void endlessLinesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("input"); // then standard input stays open
        QTest::addColumn<QByteArray>("told");
        QTest::newRow("/dev/zero") << QStringList{"run", "/dev/zero"} << QByteArray()
                                   << QByteArray("kld-testbench-cli: /dev/zero:1: holds a NUL character: not a text "
                                                 "file\n");
        QTest::newRow("a line of 5000 characters on a pipe")
            << QStringList{"run", "-"} << QByteArray("write 0x20 0x53\n") + QByteArray(5000, 'a')
            << QByteArray("kld-testbench-cli: (standard input):2: longer than 4096 characters\n"
                          "(standard input): the line with a command before line 2 ran; its writes were made.\n");
        QTest::newRow("a NUL on a pipe") << QStringList{"run", "-"} << QByteArray("text AB", 8)
                                         << QByteArray("kld-testbench-cli: (standard input):1: holds a NUL character: "
                                                       "not a text file\n");
    }
    void endlessLinesAreRefusedAtOnce()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, told);
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.start(cliProgram(), QStringList{"--simulate"} + command);
        QVERIFY(process.waitForStarted());
        process.write(input);
        QVERIFY2(process.waitForFinished(60'000), "the line was read on and on");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError(), told);
    }

    // Standard output that takes no more — a reader gone (… | head -1) or a full disk — stops the
    // script at that line with status 1, told on stderr; SIGPIPE does not end the program, the
    // writes after that line are never made, and the recording is closed whole with those made.
    void outputThatFails_data()
    {
        QTest::addColumn<bool>("closedPipe"); // else /dev/full
        QTest::addColumn<QString>("reason");
        QTest::newRow("a pipe whose reader is gone") << true << "broken pipe";
        QTest::newRow("a full disk") << false << "no space left on device";
    }
    void outputThatFails()
    {
        QFETCH(bool, closedPipe);
        QFETCH(QString, reason);
        const QString script = m_dir.filePath("output.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("write 0x20 0x53\nshow\nwrite 0x21 0x54\nshow\n") > 0);
        file.close();
        const QString path = m_dir.filePath("output.vcd");
        QFile::remove(path);
        QFile::remove(m_dir.filePath("output.pvs"));
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        outputThatTakesNothing(process, closedPipe);
        process.start(cliProgram(), {"--simulate", "--record", path, "run", script});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 "kld-testbench-cli: " + script + ":2: the results could not be written to standard output (" + reason
                     + ")\n");
        const Recording recording = readRecording(path);
        QCOMPARE(recording.writes, 35); // the first line's, not the third's
        QVERIFY(recording.closed);
    }

    // Every command's output that standard output does not take is told with the reason, status 1:
    // the help, the version, a replay's register writes and its displays.
    void outputFailureToldWithItsReason_data()
    {
        QTest::addColumn<QStringList>("args"); // {vcd}: a recording of 2,000 register writes
        QTest::addColumn<bool>("closedPipe"); // else /dev/full
        QTest::addColumn<QString>("told");
        const QString results = "kld-testbench-cli: the results could not be written to standard output (";
        QTest::newRow("--help, a full disk") << QStringList{"--help"} << false << results + "no space left on device)";
        QTest::newRow("--version, a reader gone") << QStringList{"--version"} << true << results + "broken pipe)";
        QTest::newRow("help COMMAND, a full disk")
            << QStringList{"help", "write"} << false << results + "no space left on device)";
        QTest::newRow("replay, a reader gone")
            << QStringList{"replay", "{vcd}"} << true
            << "kld-testbench-cli: the register writes could not be written to standard output (broken pipe)";
        QTest::newRow("replay show, a full disk")
            << QStringList{"replay", "{vcd}", "show"} << false << results + "no space left on device)";
    }
    void outputFailureToldWithItsReason()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, closedPipe);
        QFETCH(QString, told);
        const QString vcd = m_dir.filePath("told.vcd");
        QFile::remove(vcd);
        QFile::remove(m_dir.filePath("told.pvs"));
        QCOMPARE(runCliProcess({"--simulate", "--i2c", "--record", vcd, "stream", "--passes", "2000"}).status, 0);
        args.replaceInStrings("{vcd}", vcd);
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        outputThatTakesNothing(process, closedPipe);
        process.start(cliProgram(), args);
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.endsWith(told + "\n"), qPrintable(err));
    }

    // --record - records to standard output, for a reader that takes it there (sigrok-cli -i -);
    // the header says there is no summary to write over.
    void recordingToStandardOutput()
    {
        const CliRun run = runCliProcess({"--simulate", "--record", "-", "write", "0x20", "0x53"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, std::string());
        QVERIFY2(run.out.starts_with("$version kld-testbench virtual board $end\n"), run.out.c_str());
        QVERIFY(run.out.find("Summary: none - recorded to a pipe") != std::string::npos);
        QVERIFY(run.out.find("$enddefinitions $end") != std::string::npos);
        QVERIFY(run.out.ends_with("\n"));
    }

    // Standard input that is the recording's file is refused before the recording replaces it.
    void standardInputIsNoRecording()
    {
        const QString path = m_dir.filePath("input.vcd");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("write 0x20 0x53\n") > 0);
        file.close();
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.setStandardInputFile(path);
        process.start(cliProgram(), {"--simulate", "--record", path, "--force", "run", "-"});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError(), QByteArray("kld-testbench-cli: run: (standard input) is the file "
                                                            "--record writes this run's recording to\n"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("write 0x20 0x53\n"));
    }
};

// Gives 0 when all tests passed, as the other two runners called by main do for theirs.
int runCliProcessTests(int argc, char **argv)
{
    TestCliProcess tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_process.moc"
