// What the Virtual Bench window costs: per port write while it is open, and CPU while it idles or shows blinking.
// Usage: QT_QPA_PLATFORM=offscreen virtual_bench_cost [seconds per CPU phase]
#include "process_clock.h"
#include "write_counter.h"

#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"
#include "core/chips/led_chip.h"
#include "core/ports/port_access.h"
#include "core/protocol/port_wiring.h"
#include "core/registers/register_map.h"
#include "ui/common/ui_fonts.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

void loadBus(Bus &bus)
{
    BusState &b = bus.state();
    loadBusDefaults(b);
    // As many chips as the board has by default.
    b.SpiDriverCount = VirtualBoard::DefaultChainLength;
    b.I2cDriverCount = VirtualBoard::DefaultBusSize;
}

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
    registerFontSubstitutes();
    Bus bus; // no backend factories: the simulated port only
    loadBus(bus);
    VirtualBoard board;
    VirtualBoardLink link(board, bus.access());
    PortAccess &access = bus.access();
    constexpr int kFrames = 200'000;
    constexpr int kRounds = 5;

    // Alternating rounds, best of each: the machine is shared, so single runs wander.
    streamNsPerWrite(bus, kFrames / 10); // warm up
    double without = 1e9, open = 1e9;
    std::unique_ptr<VirtualBench> bench;
    // The bench as the program wires it: its capture taps the port.
    const auto closeBench = [&] {
        if (bench)
            access.removeTap(&bench->capture());
        bench.reset();
    };
    for (int round = 0; round < kRounds; ++round) {
        closeBench();
        without = std::min(without, streamNsPerWrite(bus, kFrames));
        bench = std::make_unique<VirtualBench>(board, bus);
        access.addTap(&bench->capture());
        bench->showWithoutFocus();
        cpuPercentOver(0); // first paint out of the way
        open = std::min(open, streamNsPerWrite(bus, kFrames));
    }
    std::printf("test-stream-like passes (one No-Op frame to 2 SPI chips per event-loop pass), best of %d rounds:\n",
                kRounds);
    std::printf("  per write on the simulated port: %.1f ns without the bench, %.1f ns with it open (%+.1f ns)\n",
                without, open, open - without);
    // On a port that takes 1 us per write, everything but the port's own time is this per-write
    // cost (generation, decoding, the bench, the event pump between passes).
    const double shareWithout = 100.0 * 1000.0 / (1000.0 + without);
    const double shareOpen = 100.0 * 1000.0 / (1000.0 + open);
    std::printf(
        "  share of a 1 us port such a stream uses: %.2f %% without the bench, %.2f %% with it open (%+.2f points)\n",
        shareWithout, shareOpen, shareOpen - shareWithout);

    std::printf("CPU over %d s with the bench open:\n", seconds);
    std::printf("  idle (nothing changes): %.2f %% of one core\n", cpuPercentOver(seconds));
    writeAll(bus, Reg::Intensity10.address, 0xFF);
    writeAll(bus, Reg::ScanLimit.address, 0x01);
    writeAll(bus, Reg::Digit0Plane0.address, 'S');
    writeAll(bus, Reg::digit(0, 2).address, 'I');
    writeAll(bus, Reg::digit(1, 1).address, 'P');
    writeAll(bus, Reg::Configuration.address,
             ConfigBit::Normal | ConfigBit::BlinkOn | ConfigBit::FastBlink | ConfigBit::BlinkReset);
    std::printf("  4 chips blinking fast (4 display changes a second): %.2f %% of one core\n", cpuPercentOver(seconds));
    bench->hide();
    std::printf("  same, bench hidden: %.2f %% of one core\n", cpuPercentOver(seconds));
    closeBench();
    return 0;
}
