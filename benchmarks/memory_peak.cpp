// Memory of the program as it runs: at start, with a 16-chip font upload in the trace, zoomed, through a recording, and Record… opened again and again.
// Usage: QT_QPA_PLATFORM=offscreen memory_peak [recording folder]   (default: $TMPDIR, else /tmp)
// The program as main builds it on the simulated port (so the Virtual Bench opens), each step as a
// user makes it: the upload clicked on the panel, wheel notches on the trace, Record… and Stop, and
// the Record… dialog opened and cancelled 150 times. After each step: the resident memory now
// (VmRSS) and the peak so far (VmHWM), from /proc/self/status; for the dialog, what each opening
// added.
#include "bench_program.h"
#include "process_memory.h"

#include "ui/virtual_bench/trace_pane.h"
#include "ui/virtual_bench/trace_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

void report(const char *step)
{
    std::printf("  %-52s now %6.1f MiB, peak %6.1f MiB\n", step, double(statusKiB("VmRSS:")) / 1024.0,
                double(statusKiB("VmHWM:")) / 1024.0);
}

// Lets the program run for `ms` as it would: timers, the bench's refreshes, painting.
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void wheel(QWidget &view, int delta, int notches)
{
    for (int i = 0; i < notches; ++i) {
        const QPointF at(view.width() / 2.0, view.height() / 2.0);
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
        view.repaint();
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::string recording = (folder / "kld-memory-peak.vcd").string();
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    program.start();
    VirtualBench &bench = program.bench();
    std::printf("memory of the program (panel and Virtual Bench on the simulated port):\n");
    runFor(300);
    report("started, both windows painted");

    program.command(16, true);
    runFor(300);
    report("16-chip font upload (62,315 writes) in the trace");

    wheel(*bench.trace->traceView, 120, 20);
    wheel(*bench.trace->traceView, -120, 20);
    runFor(100);
    report("zoomed in 20 wheel notches and out again");

    if (!bench.trace->startRecording(QString::fromStdString(recording))) {
        std::fprintf(stderr, "cannot record to %s\n", recording.c_str());
        return 1;
    }
    runFor(100);
    report("recording started");
    program.command(16, true);
    runFor(300);
    report("the upload again, recorded");
    bench.trace->stopRecording();
    runFor(100);
    report("recording stopped");
    std::remove(recording.c_str());

    // Record… opened and cancelled, as a user who changes their mind does: after the first few
    // (the dialog and its folder's listing made), what each opening adds.
    constexpr int kOpenings = 150, kSettle = 10;
    int64_t before = 0;
    for (int i = 0; i < kOpenings; ++i) {
        bench.trace->cmdRecord->click();
        runFor(5);
        auto *dialog = bench.findChild<QFileDialog *>("recordDialog");
        if (!dialog || !dialog->isVisible()) {
            std::fprintf(stderr, "Record… opened no dialog\n");
            return 1;
        }
        dialog->reject();
        runFor(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == kSettle - 1)
            before = statusKiB("VmRSS:");
    }
    report("the Record dialog opened and cancelled 150 times");
    std::printf("  %-52s %6.1f KiB\n", "each opening of the Record dialog after the tenth adds",
                double(statusKiB("VmRSS:") - before) / (kOpenings - kSettle));
    return 0;
}
