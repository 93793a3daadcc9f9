// A signalled program's run: the signal sent once it is ready, what its harness printed read back, and the recording it closed, line by line.
#include "support/signalled_run.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>

SignalledEnd signalAtReady(QProcess &program, int signal)
{
    // Control goes through three waits: for "ready", for the signal's effect, and after a kill for
    // the process to be gone. Standard output is gathered piece by piece over the whole run, while
    // standard error is read once, at the end.
    SignalledEnd end;
    QDeadlineTimer start(60000);
    // The search runs over all output so far, so a "ready" split between two reads is still found.
    // Waiting in 100 ms slices lets the loop recheck the program's state and the 60 s deadline.
    while (!end.output.contains("ready\n") && program.state() == QProcess::Running && !start.hasExpired()) {
        program.waitForReadyRead(100);
        end.output += program.readAllStandardOutput();
    }
    if (program.state() == QProcess::NotRunning && program.exitCode() == 77) {
        end.outcome = SignalledEnd::Outcome::Skipped;
        end.errors = program.readAllStandardError();
        return end;
    }
    if (!end.output.contains("ready\n")) {
        program.kill();
        program.waitForFinished();
        end.outcome = SignalledEnd::Outcome::NotReady;
        end.errors = program.readAllStandardError();
        return end;
    }
    if (::kill(pid_t(program.processId()), signal) != 0) {
        program.kill();
        program.waitForFinished();
        end.outcome = SignalledEnd::Outcome::NotSignalled;
        return end;
    }
    const bool ended = program.waitForFinished(30000);
    // The kill is followed by a second wait so that the reads below get all the program wrote
    // before it died.
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    end.outcome = ended ? SignalledEnd::Outcome::Ended : SignalledEnd::Outcome::NotEnded;
    // Appended, because the loop above has already taken the part up to "ready" out of the
    // process's buffer.
    end.output += program.readAllStandardOutput();
    end.errors = program.readAllStandardError();
    return end;
}

SignalledFacts readSignalledFacts(const QByteArray &output)
{
    // The pattern is not anchored, so the line is found anywhere in the output, after "ready" too.
    // The pins must be two upper-case hex digits.
    static const QRegularExpression line(
        "claimed=(\\d+) driver=(\\d+) refusals=(\\d+) writes=(\\d+) after-end=(\\d+) pins=0x([0-9A-F]{2})");
    const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(output));
    SignalledFacts f;
    if (m.hasMatch()) {
        // The values follow the order of the struct's fields. The pins are read in base 16, so
        // "0x12" gives 18.
        f = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
             m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(nullptr, 16)};
    }
    return f;
}

QString wholeRecordingProblem(const QString &path, int writes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "the recording cannot be read";
    const QString text = QString::fromLatin1(file.readAll());
    // With 5 writes the text sought is "Summary: 5 port writes, 0 lost;", so a recording that lost
    // any write fails here too.
    const QString summary = QString("Summary: %1 port writes, 0 lost;").arg(writes);
    if (!text.contains(summary))
        return "the header does not say \"" + summary + "\": " + text.left(400);
    const qsizetype body = text.indexOf("$enddefinitions $end\n");
    if (body < 0)
        return "no $enddefinitions";
    // 21 is the length of the marker with its line end, so the body starts on the next line. A
    // body "#0\n1a\n#5\n" splits into "#0", "1a", "#5" and an empty last item, which proves the
    // final line was finished.
    const QStringList lines = text.mid(body + 21).split('\n');
    if (lines.size() < 3 || !lines.last().isEmpty())
        return "the recording does not end with a whole line";
    static const QRegularExpression time("^#(\\d+)$"), change("^[01][a-z]$");
    // Starting at -1 lets a first time of 0 pass. Equal times pass as well; only a smaller one is
    // an error.
    qint64 last = -1;
    int changes = 0;
    // The bound leaves out the empty item after the last line end, which is neither a time nor a
    // change.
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
    // The last real line is the item before the empty one; the size check above makes this index
    // valid.
    if (!time.match(lines[lines.size() - 2]).hasMatch())
        return "the last line is not the final time: " + lines[lines.size() - 2];
    if (changes == 0)
        return "no level change was recorded";
    return {};
}
