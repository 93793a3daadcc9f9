// The window program run as a process and ended by INT, TERM or HUP: it ends as Exit does, wherever it is when the signal comes.
#include "support/signalled_run.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProgramSignals : public QObject
{
    Q_OBJECT

private slots:
    // Started with LPT1 on a USB adapter (emulated, through the real libftdi) and a recording
    // running, then sent a signal: the program ends with 128 and the signal's number; no port
    // write follows the signal (the register write under way finishes, chip select ends high);
    // the recording is closed whole with every write in it; the adapter is released and its
    // serial driver given back. Each signal with the test stream running, and the other places
    // the program can be: idle, in the font designer's modal loop over the stream, and in a
    // write waiting for a stalled adapter to answer.
    void endsAsExitDoes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("signal");
        QTest::newRow("stream, INT") << "stream" << SIGINT;
        QTest::newRow("stream, TERM") << "stream" << SIGTERM;
        QTest::newRow("stream, HUP") << "stream" << SIGHUP;
        QTest::newRow("idle, TERM") << "idle" << SIGTERM;
        QTest::newRow("font designer over the stream, HUP") << "designer" << SIGHUP;
        QTest::newRow("write waiting for a stalled adapter, INT") << "stall" << SIGINT;
    }
    void endsAsExitDoes()
    {
        QFETCH(QString, scenario);
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString recording = dir.filePath("run.vcd");
        QProcess program;
        program.start(KLD_SIGNALLED_PROGRAM, {scenario, recording, dir.filePath("choices.conf")});
        QVERIFY(program.waitForStarted());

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

        const SignalledFacts f = readSignalledFacts(output);
        QVERIFY2(f.writes > 0, output.constData());
        QCOMPARE(f.afterEnd, 0);
        QVERIFY2(f.pins & 0x02,
                 qPrintable(QString("the pins were left at 0x%1").arg(f.pins, 2, 16))); // chip select high
        QCOMPARE(f.claimed, 0);
        QCOMPARE(f.driverBound, 1);
        QVERIFY2(f.refusals == 0, errors.constData());
        const QString problem = wholeRecordingProblem(recording, f.writes);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestProgramSignals)

#include "test_program_signals.moc"
