// The Virtual Bench's suites in one executable, one per part of the window: the window itself, the port status strip, the displays, BLINK, the trace and the recording.
#include <QApplication>

int runBenchWindowTests(int argc, char **argv);
int runPortStatusTests(int argc, char **argv);
int runChipDisplaysTests(int argc, char **argv);
int runBlinkReadingsTests(int argc, char **argv);
int runTraceTests(int argc, char **argv);
int runRecordingTests(int argc, char **argv);
int runReplayTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return runBenchWindowTests(argc, argv) + runPortStatusTests(argc, argv) + runChipDisplaysTests(argc, argv)
           + runBlinkReadingsTests(argc, argv) + runTraceTests(argc, argv) + runRecordingTests(argc, argv)
           + runReplayTests(argc, argv);
}
