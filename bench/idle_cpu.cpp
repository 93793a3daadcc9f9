// CPU used by an idle bench: the panel shown for a few seconds with nothing to do.
// Usage: QT_QPA_PLATFORM=offscreen idle_cpu [seconds]
#include "bus/port_access.h"
#include "panel/form_main.h"
#include "ui/ui_fonts.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {
// User plus system time of the whole process, all threads included, so only differences between
// two calls matter here.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QApplication app(argc, argv);
    registerFontSubstitutes();
    PortEnvironment env;
    env.simulatedOnly = true;
    // Set before the panel is built, so its construction already runs under the simulated-only
    // setting.
    PortAccess::instance().setEnvironment(env);
    FormMain panel;
    panel.show();
    double cpu0 = 0;
    timespec wall0{};
    QTimer::singleShot(500, [&] { // after start-up settles
        cpu0 = cpuSeconds();
        clock_gettime(CLOCK_MONOTONIC, &wall0);
    });
    // Both timers count from here, so 10 seconds means firing at 10,500 ms, 10 s after the first
    // sample. Timers can fire late, so the elapsed time is measured.
    QTimer::singleShot(500 + seconds * 1000, [&] {
        timespec wall1{};
        clock_gettime(CLOCK_MONOTONIC, &wall1);
        // The nanosecond part may be negative and still adds up: 5.9 s to 16.1 s is 11 - 0.8 =
        // 10.2.
        const double wall = double(wall1.tv_sec - wall0.tv_sec) + double(wall1.tv_nsec - wall0.tv_nsec) / 1e9;
        std::printf("idle bench: %.2f s CPU in %.2f s wall = %.2f%% of one core\n", cpuSeconds() - cpu0, wall,
                    100.0 * (cpuSeconds() - cpu0) / wall);
        QApplication::quit();
    });
    return QApplication::exec();
}
