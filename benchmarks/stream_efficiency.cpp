// Test stream efficiency of the program as it runs, on a port that takes 1 us per write, and CPU with the stream stopped.
// Usage: QT_QPA_PLATFORM=offscreen stream_efficiency [seconds per case]
// The program is built as main builds it (panel, Virtual Bench, the virtual board fed by every write,
// the bench's trace tapping the port); the port's microsecond is a calibrated amount of this
// thread's own work. The share of the port's capacity is 1 us per write over 1 us per write plus
// what a pass costs besides the port, that cost measured in this thread's CPU time on a free port,
// so the time other processes take the core does not count; as they still slow this thread (shared
// caches, the core's other hardware thread), each run is measured in slices and the median and the
// least slice are printed. The wall-clock share of the 1 us run is printed beside it. Each case runs
// with the Virtual Bench hidden (how the program starts on a real port) and shown (F2), the board
// sized to the panel's driver count.
#include "bench_program.h"
#include "process_clock.h"

#include "ui/common/forms.h"
#include "ui/help/connection_help.h"
#include "ui/help/no_op_stream.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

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
    int drivers;
    int writesPerPass;
};

struct Run {
    double writes, wall, cpu;
};

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    const long perUs = iterationsPerMicrosecond();
    auto portOwned = std::make_unique<MicrosecondPort>(perUs);
    MicrosecondPort *port = portOwned.get();
    program.bus.chooser().installBackend(Lpt1Address, std::move(portOwned));
    program.start();
    FormMain &panel = program.panel();
    VirtualBench &bench = program.bench();

    const Case cases[] = {
        {"SPI, 1 chip", true, 1, 35},
        {"SPI, 16 chips", true, 16, 515},
        {"I2C (any count)", false, 16, 85},
    };
    // The panel's own controls choose the chip type and count; the board follows them. The run
    // is cut into `kSlices` slices, each measured on its own: the machine is shared, and a slice
    // where another process held the caches or the core's other thread costs more.
    constexpr int kSlices = 10;
    auto runCase = [&](const Case &c, bool benchShown) {
        (c.spi ? panel.optKLD7140 : panel.optKLD7141)->setChecked(true);
        panel.hsbDrivers->setValue(c.drivers);
        bench.displays->spnChainLength->setValue(c.drivers);
        bench.displays->spnBusSize->setValue(c.drivers);
        if (benchShown)
            bench.showWithoutFocus();
        else
            bench.hide();
        Run run{};
        std::vector<double> perPass; // thread CPU per pass, one a slice
        long w0 = 0;
        double t0 = 0, c0 = 0;
        QTimer slices;
        slices.setInterval(int(seconds * 1000 / kSlices));
        QObject::connect(&slices, &QTimer::timeout, [&] {
            const long w = port->writes;
            const double t = wallSeconds(), cpu = threadCpuSeconds();
            perPass.push_back((cpu - c0) / (double(w - w0) / c.writesPerPass));
            run.writes += double(w - w0);
            run.wall += t - t0;
            run.cpu += cpu - c0;
            w0 = w;
            t0 = t;
            c0 = cpu;
            if (int(perPass.size()) == kSlices) {
                slices.stop();
                helpWindow()->cmdExit->click();
            }
        });
        QTimer::singleShot(100, [&] {
            helpWindow()->cmdStartTestNoOps->click();
            w0 = port->writes;
            t0 = wallSeconds();
            c0 = threadCpuSeconds();
            slices.start();
        });
        RunTestStream(program.bus, &panel);
        std::sort(perPass.begin(), perPass.end());
        return std::pair(run, perPass);
    };

    // What a pass costs besides the port itself: the same stream on a port that costs nothing.
    std::printf("cost of one pass besides the port (free port), %.1f s per case in %d slices, bench hidden / shown, "
                "median (least):\n",
                seconds, kSlices);
    double median[3][2] = {}, least[3][2] = {};
    port->setIterations(0);
    for (int i = 0; i < 3; ++i) {
        for (int shown = 0; shown < 2; ++shown) {
            const std::vector<double> perPass = runCase(cases[i], shown).second;
            median[i][shown] = perPass[perPass.size() / 2];
            least[i][shown] = perPass.front();
        }
        std::printf("  %-16s %.2f (%.2f) / %.2f (%.2f) us per pass of %d writes\n", cases[i].name, median[i][0] * 1e6,
                    least[i][0] * 1e6, median[i][1] * 1e6, least[i][1] * 1e6, cases[i].writesPerPass);
    }
    // The part of every pass that is the event pump (which runs whatever the stream writes).
    std::vector<double> pump;
    for (int slice = 0; slice < kSlices; ++slice) {
        constexpr int kPumps = 20'000;
        const double c0 = threadCpuSeconds();
        for (int n = 0; n < kPumps; ++n)
            Forms::pumpEvents();
        pump.push_back((threadCpuSeconds() - c0) / kPumps);
    }
    std::sort(pump.begin(), pump.end());
    std::printf("  of which the event pump, with no write: %.2f (%.2f) us\n", pump[pump.size() / 2] * 1e6,
                pump.front() * 1e6);

    // Port time over port time plus the pass's own cost; the wall-clock share also counts the
    // time other processes took the core, so it is only as good as the machine is quiet.
    std::printf("stream on a 1 us/write port (%ld spin iterations), %.1f s per case, bench hidden / shown:\n", perUs,
                seconds);
    port->setIterations(perUs);
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        const double portTime = c.writesPerPass * 1e-6;
        const auto share = [&](double passCost) { return 100.0 * portTime / (portTime + passCost); };
        double wallShare[2];
        for (int shown = 0; shown < 2; ++shown) {
            const Run r = runCase(c, shown).first;
            wallShare[shown] = 100.0 * r.writes * 1e-6 / r.wall;
        }
        std::printf("  %-16s %5.2f%% (%5.2f%%) / %5.2f%% (%5.2f%%) of the port's capacity (wall clock on this "
                    "machine: %.1f%% / %.1f%%)\n",
                    c.name, share(median[i][0]), share(least[i][0]), share(median[i][1]), share(least[i][1]),
                    wallShare[0], wallShare[1]);
    }

    // Help window open, stream stopped: the loop must sleep between events.
    bench.hide();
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
    RunTestStream(program.bus, &panel);
    std::printf("help window open, stream stopped, bench hidden: %.3f s CPU in %.2f s = %.2f%% of one core\n", cpu,
                wall, 100.0 * cpu / wall);
    return 0;
}
