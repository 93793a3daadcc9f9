// The command-line program run as a process: exit statuses, what goes to stdout and stderr,
// scripts, no widgets and no display, colour only on a terminal, Ctrl-C while recording.
#include "cli/cli_test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
        env.insert("LD_DEBUG", "files");
        process.setProcessEnvironment(env);
        process.start(cliProgram(), {"--simulate", "write", "0x20", "0x53"});
        QVERIFY(process.waitForFinished(120'000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray loaded = process.readAllStandardError();
        QVERIFY2(loaded.contains("libQt6Core"), "the loader's list did not come");
        QVERIFY(!loaded.contains("libQt6Gui"));
        QVERIFY(!loaded.contains("libQt6Widgets"));
        QVERIFY(!cliEnvironment().contains("DISPLAY") && !cliEnvironment().contains("WAYLAND_DISPLAY"));
    }

    // Lit dots are coloured on a terminal, unless NO_COLOR is set; never into a pipe.
    void colourOnlyOnATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("noColor");
        QTest::addColumn<bool>("coloured");
        QTest::newRow("a pipe") << false << false << false;
        QTest::newRow("a terminal") << true << false << true;
        QTest::newRow("a terminal, NO_COLOR") << true << true << false;
    }
    void colourOnlyOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, noColor);
        QFETCH(bool, coloured);
        const QString script = "text SIPs\\ntest on\\nshow\\n";
        const QString command = QStringLiteral("printf '%1' | '%2' --simulate run -").arg(script, cliProgram());
        QProcess process;
        QProcessEnvironment env = cliEnvironment();
        env.insert("TERM", "xterm");
        if (noColor)
            env.insert("NO_COLOR", "1");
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

    // A recording cut by a file-size limit is told, with what the file holds, and ends the run
    // with status 1; the limit does not kill the program.
    void recordingCutShort()
    {
        const QString path = m_dir.filePath("cut.vcd");
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.start("sh", {"-c", "ulimit -f 64; exec \"$0\" --simulate --record \"$1\" stream --passes 20000",
                             cliProgram(), path});
        QVERIFY(process.waitForFinished(120'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QRegularExpression told("^kld-testbench-cli: the recording stopped: .*File too large\\. The file holds "
                                      "the first (\\d+) writes in full\\.\n$");
        const QRegularExpressionMatch match = told.match(err);
        QVERIFY2(match.hasMatch(), qPrintable(err));
        QVERIFY(match.captured(1).toLongLong() > 0);
        QVERIFY(QFileInfo(path).size() <= 64 * 1024);
    }

    // Ctrl-C during a recorded stream ends it; the recording is closed whole, nothing lost.
    void interruptClosesTheRecording()
    {
        const QString path = m_dir.filePath("stream.vcd");
        QProcess process;
        process.setProcessEnvironment(cliEnvironment());
        process.start(cliProgram(), {"--simulate", "--record", path, "stream", "--seconds", "86400"});
        QVERIFY(process.waitForStarted());
        // Once writes reach the file, the stream is running.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 4096, 60'000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(process.readAllStandardError(), QByteArray("kld-testbench-cli: interrupted\n"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray vcd = file.readAll();
        const QRegularExpression summary("Summary: (\\d+) port writes, 0 lost");
        const QRegularExpressionMatch match = summary.match(QString::fromLatin1(vcd.left(2000)));
        QVERIFY2(match.hasMatch(), vcd.left(600).constData());
        QVERIFY(match.captured(1).toLongLong() >= 35);
        QCOMPARE(match.captured(1).toLongLong() % 35, 0); // whole passes
        QVERIFY(vcd.endsWith("\n"));
        const QByteArray last = vcd.mid(vcd.lastIndexOf('\n', vcd.size() - 2) + 1);
        QVERIFY2(last.startsWith('#'), last.constData()); // the closing time line
    }
};

int runCliProcessTests(int argc, char **argv)
{
    TestCliProcess tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_process.moc"
