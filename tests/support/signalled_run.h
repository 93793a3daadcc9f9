// A program ended by a signal: sent when it says it is ready, and what it left behind (the line its test harness prints once everything was let go, and its recording).
#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

// How a run of `signalAtReady` went: its output and standard error, read to the end.
struct SignalledEnd {
    enum class Outcome {
        Ended, // signalled once ready, and ended within 30 s
        Skipped, // it ended with 77 before it was ready: what it needs is missing (`errors` says)
        NotReady, // it did not print "ready" within 60 s (it was killed)
        NotSignalled, // the signal could not be sent (it was killed)
        NotEnded, // it had not ended 30 s after the signal (it was killed)
    };
    Outcome outcome = Outcome::NotReady;
    QByteArray output, errors;
};
// Waits for the started `program` to print "ready", sends it `signal` and waits for its end. The
// 30 s are far beyond the second a stalled adapter may take: only an end that never comes takes them.
SignalledEnd signalAtReady(QProcess &program, int signal);

// The harness's line, "claimed=0 driver=1 refusals=0 writes=N after-end=0 pins=0x12": whether the
// emulated adapter is still claimed and its serial driver bound, the requests it refused, the port
// writes made and those made once the program was ending, the pins' last levels. -1 where absent.
struct SignalledFacts {
    int claimed = -1, driverBound = -1, refusals = -1, writes = -1, afterEnd = -1, pins = -1;
};
SignalledFacts readSignalledFacts(const QByteArray &output);

// Empty when `path` is a whole recording of `writes` port writes: the header's summary written at
// the stop, every line after the definitions a time or a level change, times never going back,
// and the last line the final time. Else what is wrong.
QString wholeRecordingProblem(const QString &path, int writes);
