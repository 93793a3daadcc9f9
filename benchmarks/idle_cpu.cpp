// CPU used by an idle program as it starts: the panel and, on the simulated port, the Virtual Bench, with nothing to do.
// Usage: QT_QPA_PLATFORM=offscreen idle_cpu [seconds]
#include "bench_program.h"
#include "process_clock.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    program.start();
    const bool benchShown = program.bench().isVisible();
    double cpu0 = 0, wall0 = 0;
    QTimer::singleShot(500, [&] { // after start-up settles
        cpu0 = cpuSeconds();
        wall0 = wallSeconds();
    });
    QTimer::singleShot(500 + seconds * 1000, [&] {
        const double wall = wallSeconds() - wall0;
        std::printf("idle program (panel%s): %.2f s CPU in %.2f s wall = %.2f%% of one core\n",
                    benchShown ? " and Virtual Bench" : "", cpuSeconds() - cpu0, wall,
                    100.0 * (cpuSeconds() - cpu0) / wall);
        QApplication::quit();
    });
    return QApplication::exec();
}
