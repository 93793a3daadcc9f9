// What the Virtual Bench costs in the program as it starts (panel and bench): per port write, and CPU idle or showing blinking.
// Usage: QT_QPA_PLATFORM=offscreen virtual_bench_cost [seconds per CPU phase]
// The program as main builds it on the simulated port, so the bench opens with the panel; the
// board and the bench's trace tap every write whether the bench is shown or hidden.
#include "bench_program.h"
#include "process_clock.h"
#include "write_counter.h"

#include "core/chips/led_chip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{

// A stream like the help window's: one No-Op frame per pass of the event loop. Returns ns per write.
double streamNsPerWrite(Bus &bus, int frames)
{
    PortAccess &access = bus.access();
    uint64_t writes = 0;
    WriteCounter counter(&writes);
    access.addTap(&counter);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        bus.WriteDriverRegister("00000000", "11111111", 1, false);
        QCoreApplication::processEvents();
    }
    const double ns = double(t.nsecsElapsed());
    access.removeTap(&counter);
    return ns / double(writes);
}

double cpuPercentOver(int seconds)
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(std::max(seconds * 1000, 200), &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
}

void writeAll(Bus &bus, uint8_t address, uint8_t data)
{
    auto bits = [](uint8_t v) {
        std::string s;
        for (int b = 7; b >= 0; --b)
            s += (v >> b) & 1 ? '1' : '0';
        return s;
    };
    for (bool spi : {true, false}) {
        bus.state().SpiSelected = spi;
        bus.WriteDriverRegister(bits(address), bits(data), 1, true);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    QApplication app(argc, argv);
    setUpApplication();
    BenchProgram program;
    program.start();
    VirtualBench &bench = program.bench();
    // As many chips as the board has by default.
    loadBenchBus(program.bus, true, VirtualBoard::DefaultChainLength);
    constexpr int kFrames = 200'000;
    constexpr int kRounds = 5;

    // Alternating rounds, best of each: the machine is shared, so single runs wander.
    streamNsPerWrite(program.bus, kFrames / 10); // warm up
    double hidden = 1e9, shown = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bench.hide();
        hidden = std::min(hidden, streamNsPerWrite(program.bus, kFrames));
        bench.showWithoutFocus();
        cpuPercentOver(0); // first paint out of the way
        shown = std::min(shown, streamNsPerWrite(program.bus, kFrames));
    }
    std::printf("test-stream-like passes (one No-Op frame to 2 SPI chips per event-loop pass) in the program as it "
                "runs, best of %d rounds:\n",
                kRounds);
    std::printf("  per write on the simulated port: %.1f ns with the bench hidden, %.1f ns with it shown (%+.1f ns)\n",
                hidden, shown, shown - hidden);
    // On a port that takes 1 us per write, everything but the port's own time is this per-write
    // cost (generation, decoding, the trace's tap, the bench, the event pump between passes).
    const double shareHidden = 100.0 * 1000.0 / (1000.0 + hidden);
    const double shareShown = 100.0 * 1000.0 / (1000.0 + shown);
    std::printf("  share of a 1 us port such a stream uses: %.2f %% with the bench hidden, %.2f %% with it shown "
                "(%+.2f points)\n",
                shareHidden, shareShown, shareShown - shareHidden);

    std::printf("CPU over %d s of the program with the panel and the bench shown:\n", seconds);
    std::printf("  idle (nothing changes): %.2f %% of one core\n", cpuPercentOver(seconds));
    writeAll(program.bus, Reg::Intensity10.address, 0xFF);
    writeAll(program.bus, Reg::ScanLimit.address, 0x01);
    writeAll(program.bus, Reg::Digit0Plane0.address, 'S');
    writeAll(program.bus, Reg::digit(0, 2).address, 'I');
    writeAll(program.bus, Reg::digit(1, 1).address, 'P');
    writeAll(program.bus, Reg::Configuration.address,
             ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink | ConfigBit::BlinkReset);
    std::printf("  4 chips blinking fast (4 display changes a second): %.2f %% of one core\n", cpuPercentOver(seconds));
    bench.hide();
    std::printf("  same, bench hidden (the panel alone shown): %.2f %% of one core\n", cpuPercentOver(seconds));
    return 0;
}
