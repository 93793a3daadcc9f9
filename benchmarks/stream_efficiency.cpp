// Test stream efficiency on a port that takes 1 us per write, and CPU with the stream stopped.
// Usage: QT_QPA_PLATFORM=offscreen stream_efficiency [seconds per case]
// The port's microsecond is a calibrated amount of this thread's own work. The share of the port's
// capacity is 1 us per write over 1 us per write plus what a pass costs besides the port, that cost
// measured in this thread's CPU time on a free port, so other processes on a busy machine do not
// skew it; the wall-clock share of the 1 us run is printed beside it.
#include "process_clock.h"

#include "core/bus/bus.h"
#include "core/bus/bus_state.h"
#include "core/ports/port_access.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/connection_help.h"
#include "ui/help/no_op_stream.h"
#include "ui/panel/form_main.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{

volatile unsigned g_sink = 0;
void spin(long iterations)
{
    for (long i = 0; i < iterations; ++i)
        g_sink = g_sink + 1;
}

// Iterations of spin() that take one microsecond of this thread's time.
long iterationsPerMicrosecond()
{
    const long n = 20'000'000;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = threadCpuSeconds();
        spin(n);
        best = std::min(best, threadCpuSeconds() - t0);
    }
    return long(double(n) / (best * 1e6));
}

// A parallel port as fast as a real one: every write holds the caller for 1 us.
class MicrosecondPort final : public PortBackend
{
public:
    explicit MicrosecondPort(long iterations) : m_iterations(iterations) {}
    void setIterations(long iterations) { m_iterations = iterations; }
    void writeData(uint8_t) override
    {
        spin(m_iterations);
        ++writes;
    }
    bool readBlink() override { return true; }
    std::string describe() const override { return "1 us per write"; }
    long writes = 0;

private:
    long m_iterations;
};

Test_Help *helpWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *help = qobject_cast<Test_Help *>(w); help && help->isVisible())
            return help;
    return nullptr;
}

struct Case {
    const char *name;
    bool spi;
    int16_t drivers;
    int writesPerPass;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    QApplication app(argc, argv);
    registerFontSubstitutes();
    Bus bus; // no backend factories: the simulated port only
    PortAccess &access = bus.access();
    const long perUs = iterationsPerMicrosecond();
    auto portOwned = std::make_unique<MicrosecondPort>(perUs);
    MicrosecondPort *port = portOwned.get();
    access.installBackend(Lpt1Address, std::move(portOwned));

    FormMain panel(bus);
    panel.show();
    QApplication::processEvents();

    const Case cases[] = {
        {"SPI, 1 chip", true, 1, 35},
        {"SPI, 16 chips", true, 16, 515},
        {"I2C (any count)", false, 16, 85},
    };
    struct Run {
        double writes, wall, cpu;
    };
    auto runCase = [&](const Case &c) {
        BusState &settings = bus.state();
        settings.SpiSelected = c.spi;
        settings.SpiDriverCount = settings.I2cDriverCount = c.drivers;
        long w0 = 0, w1 = 0;
        double t0 = 0, t1 = 0, c0 = 0, c1 = 0;
        QTimer::singleShot(100, [&] {
            helpWindow()->cmdStartTestNoOps->click();
            w0 = port->writes;
            t0 = wallSeconds();
            c0 = threadCpuSeconds();
        });
        QTimer::singleShot(100 + int(seconds * 1000), [&] {
            w1 = port->writes;
            t1 = wallSeconds();
            c1 = threadCpuSeconds();
            helpWindow()->cmdExit->click();
        });
        RunTestStream(bus, &panel);
        return Run{double(w1 - w0), t1 - t0, c1 - c0};
    };

    // What a pass costs besides the port itself: the same stream on a port that costs nothing.
    std::printf("cost of one pass besides the port (free port), %.1f s per case:\n", seconds);
    double passCost[3] = {};
    port->setIterations(0);
    for (int i = 0; i < 3; ++i) {
        const Run r = runCase(cases[i]);
        const double passes = r.writes / cases[i].writesPerPass;
        passCost[i] = r.cpu / passes;
        std::printf("  %-16s %.2f us per pass of %d writes\n", cases[i].name, passCost[i] * 1e6,
                    cases[i].writesPerPass);
    }

    std::printf("stream on a 1 us/write port (%ld spin iterations), %.1f s per case:\n", perUs, seconds);
    port->setIterations(perUs);
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        const Run r = runCase(c);
        const double portTime = c.writesPerPass * 1e-6;
        // Port time over port time plus the pass's own cost; the wall-clock share also counts the
        // time other processes took the core, so it is only as good as the machine is quiet.
        std::printf("  %-16s %5.2f%% of the port's capacity (wall clock on this machine: %.1f%%)\n", c.name,
                    100.0 * portTime / (portTime + passCost[i]), 100.0 * r.writes * 1e-6 / r.wall);
    }

    // Help window open, stream stopped: the loop must sleep between events.
    double cpu = 0, wall = 0;
    QTimer::singleShot(500, [&] {
        cpu = cpuSeconds();
        wall = wallSeconds();
    });
    QTimer::singleShot(500 + int(seconds * 1000), [&] {
        cpu = cpuSeconds() - cpu;
        wall = wallSeconds() - wall;
        helpWindow()->cmdExit->click();
    });
    RunTestStream(bus, &panel);
    std::printf("help window open, stream stopped: %.3f s CPU in %.2f s = %.2f%% of one core\n", cpu, wall,
                100.0 * cpu / wall);
    return 0;
}
