// CPU and wake-ups of the program idle with the panel and the Virtual Bench shown: on the simulated port, with chips blinking, and on a port with a BLINK input of its own.
// Usage: QT_QPA_PLATFORM=offscreen idle_cpu [seconds per case]
// The program as main builds it on the simulated port, so the bench opens with the panel. Each
// case runs the event loop untouched for its time: the CPU the process used, and how often its
// threads went to sleep and were woken (voluntary context switches, from /proc/self/task).
#include "bench_program.h"
#include "process_clock.h"

#include "support/counting_port.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// Voluntary context switches of every thread of the process so far: each is a sleep ended by a
// wake-up.
long wakeups()
{
    long total = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLong();
    }
    return total;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const char *what, int seconds)
{
    runFor(500); // what the last step started settles
    const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
    const long woken0 = wakeups();
    runFor(seconds * 1000);
    const double wall = wallSeconds() - wall0, cpu = cpuSeconds() - cpu0;
    const long woken = wakeups() - woken0 - 1; // less the one that ends the wait
    std::printf("  %-44s %5.2f%% of one core, %6.1f wake-ups/s\n", what, 100.0 * cpu / wall, double(woken) / wall);
}

// A register write to every chip of both kinds, as the panel's global write sends it.
void writeAll(Bus &bus, const char *address, const char *data)
{
    for (bool spi : {true, false}) {
        bus.state().SpiSelected = spi;
        bus.WriteDriverRegister(address, data, 1, true);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    program.start();
    program.bench().showWithoutFocus(); // both windows, whatever serves the port
    loadBenchBus(program.bus, true, VirtualBoard::DefaultChainLength);
    std::printf("the program idle, panel and Virtual Bench shown, %d s a case:\n", seconds);

    measure("simulated port, nothing blinking", seconds);

    // Normal operation, fast blinking, timing restarted: every chip turns its phase 4 times a second.
    writeAll(program.bus, "00000100", "00011101");
    measure("simulated port, every chip blinking fast", seconds);
    writeAll(program.bus, "00000100", "00000001");

    // A port whose BLINK input the panel reads every 10 ms, as on a real parallel port.
    program.bus.chooser().installBackend(Lpt1Address, std::make_unique<CountingPort>());
    writeAll(program.bus, "00000000", "11111111"); // a No-Op: the port is used
    measure("a port with a BLINK input, nothing blinking", seconds);
    return 0;
}
