// Start-up time (process start to the panel's first paint) and peak memory of the real program.
// Usage: startup [runs]   — runs the program that many times and prints each run and the median.
// Honours QT_QPA_PLATFORM (offscreen by default, or xcb under a display).
#include "process_memory.h"

#include "app/program_windows.h"
#include "app/window_program.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"
#include "ui/common/process_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Measures start-up by running its own binary again for each run. The parent notes the clock,
// forks and waits on a pipe; the child builds the program's windows, and an event filter prints
// the clock and peak memory when the panel is first painted, then ends the process. Both sides
// read the same system-wide monotonic clock, so the parent can subtract its start from the child's
// time.
double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// In the child: reports the first paint of the panel and ends the process.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application, so it sees events for other objects too and must
        // match the panel by name. It runs before the widget handles the event.
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("FormMain")) {
            std::printf("%.3f %ld\n", monotonicMs(), statusKiB("VmHWM:"));
            // `_Exit` does not flush stdio, and stdout is a pipe here, so without this the line
            // would be lost.
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

// Runs while QApplication is being constructed, so the filter is in place before a window exists.
void installProbe()
{
    if (std::getenv("KLD_STARTUP_CHILD"))
        QCoreApplication::instance()->installEventFilter(new FirstPaint);
}
Q_COREAPP_STARTUP_FUNCTION(installProbe)

// The child: what src/app/main.cpp does once it knows there is a display, the program's own run.
int runProgram(char *name)
{
    setUpProcess();
    int argc = 1;
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    setUpApplication();
    return runWindowProgram(standardPortBackends(realPortSystems()), SavedChoices::defaultPath());
}

struct Run {
    double ms;
    long kib;
};

Run runOnce(const char *self)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    const double start = monotonicMs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        setenv("KLD_STARTUP_CHILD", "1", 1);
        execl(self, self, "--child", static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    // With the parent's write end still open, `read` would never see end of file if the child died
    // without printing.
    close(fds[1]);
    char buffer[128] = {};
    // Leaves the last byte zero, so `sscanf` finds a terminated string.
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double shown = 0;
    long kib = 0;
    if (n <= 0 || std::sscanf(buffer, "%lf %ld", &shown, &kib) != 2) {
        std::fprintf(stderr, "the program did not show its panel\n");
        std::exit(1);
    }
    return {shown - start, kib};
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runProgram(argv[0]);
    setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    // Text that is not a number gives 0 from `atoi`, raised to 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(runOnce("/proc/self/exe"));
        std::printf("run %2d: panel painted after %6.1f ms, peak memory %6.1f MiB\n", i + 1, results.back().ms,
                    double(results.back().kib) / 1024.0);
    }
    std::sort(results.begin(), results.end(), [](const Run &a, const Run &b) { return a.ms < b.ms; });
    long maxKib = 0;
    for (const Run &r : results)
        maxKib = std::max(maxKib, r.kib);
    // For 10 runs the index is 5: the sixth fastest, the upper of the two middle runs.
    std::printf("median start-up %.1f ms, largest peak memory %.1f MiB over %d runs\n", results[results.size() / 2].ms,
                double(maxKib) / 1024.0, runs);
    return 0;
}
