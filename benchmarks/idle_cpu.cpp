// CPU used by an idle bench: the panel shown for a few seconds with nothing to do.
// Usage: QT_QPA_PLATFORM=offscreen idle_cpu [seconds]
#include "process_clock.h"

#include "core/bus/bus.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QApplication app(argc, argv);
    registerFontSubstitutes();
    Bus bus; // no backend factories: the simulated port only
    FormMain panel(bus);
    panel.show();
    double cpu0 = 0, wall0 = 0;
    QTimer::singleShot(500, [&] { // after start-up settles
        cpu0 = cpuSeconds();
        wall0 = wallSeconds();
    });
    QTimer::singleShot(500 + seconds * 1000, [&] {
        const double wall = wallSeconds() - wall0;
        std::printf("idle bench: %.2f s CPU in %.2f s wall = %.2f%% of one core\n", cpuSeconds() - cpu0, wall,
                    100.0 * (cpuSeconds() - cpu0) / wall);
        QApplication::quit();
    });
    return QApplication::exec();
}
