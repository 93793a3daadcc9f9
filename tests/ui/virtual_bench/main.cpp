// The Virtual Bench's suites in one executable, one per part of the window (the window itself, the port status strip, the displays, BLINK, the trace and the recording), on three screens of the sizes users have (offscreen).
#include <QApplication>
#include <QTemporaryFile>

int runBenchWindowTests(int argc, char **argv);
int runPortStatusTests(int argc, char **argv);
int runChipDisplaysTests(int argc, char **argv);
int runBlinkReadingsTests(int argc, char **argv);
int runTraceTests(int argc, char **argv);
int runRecordingTests(int argc, char **argv);
int runReplayTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // Side by side: 1280×1024 (the first, where windows open), 1366×768 and 1024×768, so a test
    // can open the program on each.
    QTemporaryFile screens;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
        screens.write(R"({"screens": [
            {"name": "1280x1024", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
            {"name": "1366x768", "x": 1280, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96},
            {"name": "1024x768", "x": 2646, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    return runBenchWindowTests(argc, argv) + runPortStatusTests(argc, argv) + runChipDisplaysTests(argc, argv)
           + runBlinkReadingsTests(argc, argv) + runTraceTests(argc, argv) + runRecordingTests(argc, argv)
           + runReplayTests(argc, argv);
}
