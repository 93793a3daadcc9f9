// The command line run as a process on an emulated USB adapter and ended by INT, TERM or HUP: the adapter given back, its driver bound again, chip select high, the recording whole.
#include "support/signalled_run.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestCliSignals : public QObject
{
    Q_OBJECT

private slots:
    // kld-testbench-cli with --hardware naming a USB adapter (emulated, through the real libftdi)
    // and --record, then sent a signal: it ends with 128 and the signal's number; no register write
    // starts after the signal (the one under way finishes, so the writes are whole register writes
    // and chip select ends high); the recording is closed whole with every write in it; the adapter
    // is released and its serial driver given back. In a stream, while a script waits for its next
    // line (a dropped SSH session's HUP), and in a write waiting for a stalled adapter.
    void endsAsItsOwnEndDoes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("signal");
        QTest::newRow("stream, INT") << "stream" << SIGINT;
        QTest::newRow("stream, TERM") << "stream" << SIGTERM;
        QTest::newRow("stream, HUP") << "stream" << SIGHUP;
        QTest::newRow("a script waiting for its next line, HUP") << "script" << SIGHUP;
        QTest::newRow("a script waiting for its next line, TERM") << "script" << SIGTERM;
        QTest::newRow("a write waiting for a stalled adapter, INT") << "stall" << SIGINT;
        QTest::newRow("a write waiting for a stalled adapter, HUP") << "stall" << SIGHUP;
    }
    void endsAsItsOwnEndDoes()
    {
        QFETCH(QString, scenario);
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString recording = dir.filePath("run.vcd");
        QProcess program;
        program.start(KLD_SIGNALLED_CLI, {scenario, recording});
        QVERIFY(program.waitForStarted());
        // The script's first line; then standard input stays open, the next line never coming.
        if (scenario == "script")
            program.write("write 0x20 0x53\n");

        const SignalledEnd end = signalAtReady(program, signal);
        if (end.outcome == SignalledEnd::Outcome::Skipped)
            QSKIP(end.errors.constData());
        QVERIFY2(end.outcome != SignalledEnd::Outcome::NotReady,
                 qPrintable("the program did not get ready: " + end.errors));
        QVERIFY2(end.outcome != SignalledEnd::Outcome::NotSignalled, "the signal could not be sent");
        const QByteArray &output = end.output, &errors = end.errors;
        QVERIFY2(end.outcome == SignalledEnd::Outcome::Ended,
                 qPrintable("the program had not ended 30 s after the signal: " + errors));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 128 + signal,
                 qPrintable(QString("exit status %1: ").arg(program.exitCode()) + errors));
        QVERIFY2(errors.endsWith("interrupted\n"), errors.constData());

        const SignalledFacts f = readSignalledFacts(output);
        constexpr int perRegisterWrite = 35; // a register write to one chained chip
        QVERIFY2(f.writes >= perRegisterWrite, output.constData());
        QCOMPARE(f.writes % perRegisterWrite, 0);
        if (scenario == "script")
            QCOMPARE(f.writes, perRegisterWrite); // the line that came, and nothing after it
        QVERIFY2(f.afterEnd <= perRegisterWrite, qPrintable(QString::number(f.afterEnd)));
        QVERIFY2(f.pins & 0x02,
                 qPrintable(QString("the pins were left at 0x%1").arg(f.pins, 2, 16))); // chip select high
        QCOMPARE(f.claimed, 0);
        QCOMPARE(f.driverBound, 1);
        QVERIFY2(f.refusals == 0, errors.constData());
        const QString problem = wholeRecordingProblem(recording, f.writes);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestCliSignals)

#include "test_cli_signals.moc"
