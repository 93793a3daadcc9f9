// The window program run as a process and ended by INT, TERM or HUP: it ends as Exit does, wherever it is when the signal comes.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace
{

// What the program prints once it has let everything go.
struct Facts {
    int claimed = -1, driverBound = -1, refusals = -1, writes = -1, afterEnd = -1, pins = -1;
};

Facts readFacts(const QByteArray &output)
{
    static const QRegularExpression line(
        "claimed=(\\d+) driver=(\\d+) refusals=(\\d+) writes=(\\d+) after-end=(\\d+) pins=0x([0-9A-F]{2})");
    const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(output));
    Facts f;
    if (m.hasMatch()) {
        f = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
             m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(nullptr, 16)};
    }
    return f;
}

// Empty when `path` is a whole recording of `writes` port writes: the header's summary written at
// the stop, every line after the definitions a time or a level change, times never going back,
// and the last line the final time. Else what is wrong.
QString wholeRecordingProblem(const QString &path, int writes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "the recording cannot be read";
    const QString text = QString::fromLatin1(file.readAll());
    const QString summary = QString("Summary: %1 port writes, 0 lost;").arg(writes);
    if (!text.contains(summary))
        return "the header does not say \"" + summary + "\": " + text.left(400);
    const qsizetype body = text.indexOf("$enddefinitions $end\n");
    if (body < 0)
        return "no $enddefinitions";
    const QStringList lines = text.mid(body + 21).split('\n');
    if (lines.size() < 3 || !lines.last().isEmpty())
        return "the recording does not end with a whole line";
    static const QRegularExpression time("^#(\\d+)$"), change("^[01][a-z]$");
    qint64 last = -1;
    int changes = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch t = time.match(lines[i]);
        if (t.hasMatch()) {
            const qint64 at = t.captured(1).toLongLong();
            if (at < last)
                return QString("the time goes back at line %1 after the definitions").arg(i + 1);
            last = at;
        } else if (change.match(lines[i]).hasMatch()) {
            ++changes;
        } else {
            return QString("line %1 after the definitions is neither a time nor a change: %2").arg(i + 1).arg(lines[i]);
        }
    }
    if (!time.match(lines[lines.size() - 2]).hasMatch())
        return "the last line is not the final time: " + lines[lines.size() - 2];
    if (changes == 0)
        return "no level change was recorded";
    return {};
}

} // namespace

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

        QByteArray output;
        QDeadlineTimer start(60000);
        while (!output.contains("ready\n") && program.state() == QProcess::Running && !start.hasExpired()) {
            program.waitForReadyRead(100);
            output += program.readAllStandardOutput();
        }
        if (program.state() == QProcess::NotRunning && program.exitCode() == 77)
            QSKIP(program.readAllStandardError().constData());
        if (!output.contains("ready\n")) {
            program.kill();
            program.waitForFinished();
            QFAIL(qPrintable("the program did not get ready: " + program.readAllStandardError()));
        }

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        // Far beyond the second a stalled adapter may take: only an end that never comes takes it.
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        output += program.readAllStandardOutput();
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(ended, qPrintable("the program had not ended 30 s after the signal: " + errors));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 128 + signal,
                 qPrintable(QString("exit status %1: ").arg(program.exitCode()) + errors));

        const Facts f = readFacts(output);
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
