// What a program ended by a signal left behind: the line its test harness prints once everything was let go, and its recording.
#pragma once

#include <QByteArray>
#include <QString>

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
