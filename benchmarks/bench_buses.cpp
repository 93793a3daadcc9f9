// The Linux buses: system calls per register write, and the program's own cost per frame next to a bit-bang backend's per port write, the virtual board attached as in the program.
// The devices here only count: a real bus adds the system call itself (BM_OneSystemCall is one
// ioctl) and the transfer on the wire. A bit-bang backend makes one call per port write (the GPIO
// lines: 35 for an SPI register write to one chip, 85 per I²C transaction); the buses make one per
// frame, so the calls, not the program's own work, decide the cost of each.
#include "counting_port.h"
#include "system_call.h"
#include "write_counter.h"

#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/ports/gpio/chip.h"
#include "core/ports/linux_buses/backend.h"
#include "words/port_words.h"

#include <benchmark/benchmark.h>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace
{

// Character devices that take every call and count them, standing for spidev and i2c-dev.
class CountingDeviceCalls final : public DeviceCalls
{
public:
    int open(const char *, int) override { return 3; }
    int ioctl(int, unsigned long request, void *arg) override
    {
        ++calls;
        if (request == I2C_FUNCS)
            *static_cast<unsigned long *>(arg) = functions;
        return 0;
    }
    int close(int) override { return 0; }
    unsigned long functions = 0;
    uint64_t calls = 0;
};

class NoGpio final : public GpioSystem
{
public:
    std::vector<std::string> chipPaths() const override { return {}; }
    std::unique_ptr<GpioChip> open(const std::string &, int &error) const override
    {
        error = ENOENT;
        return nullptr;
    }
};

// Port 888 served by the Linux buses on counting devices (plain I²C, or SMBus only), the bench's
// bus set for `chips` chips on SPI or I²C.
CountingDeviceCalls *setUpBuses(benchmark::State &state, bool spi, int16_t chips, bool smbus)
{
    setUpCountingPort(spi, chips); // the bus settings; its port is replaced below
    static CountingDeviceCalls calls;
    static const NoGpio gpio;
    calls.functions = smbus ? I2C_FUNC_SMBUS_BYTE_DATA : I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE_DATA;
    LinuxBusSettings settings;
    settings.spi = "/dev/spidev0.0";
    settings.i2c = "/dev/i2c-1";
    PortProbe probe = LinuxBusBackend::open(settings, Lpt1Address, calls, gpio, {"/nonexistent-sys"},
                                            std::make_shared<LinuxBusRecord>());
    if (!probe.backend) {
        state.SkipWithError(portFaultText(probe.fault, ActionWords::window()).c_str());
        return nullptr;
    }
    benchPortChooser().installBackend(Lpt1Address, std::move(probe.backend));
    calls.calls = 0;
    return &calls;
}

// A register write after another, as the panel's commands and the font upload make them, into
// the buses: the system calls per register write, the cost per frame, and per port write.
void BM_LinuxBuses(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    const auto chips = int16_t(state.range(1));
    const bool global = state.range(2) != 0;
    const bool smbus = state.range(3) != 0;
    VirtualBoard board;
    board.setChainLength(chips);
    board.setBusSize(chips);
    VirtualBoardLink link(board, benchPortAccess());
    CountingDeviceCalls *calls = setUpBuses(state, spi, chips, smbus);
    if (!calls)
        return;
    uint64_t portWrites = 0;
    WriteCounter counter(&portWrites);
    benchPortAccess().addTap(&counter);
    uint64_t registerWrites = 0;
    for (auto _ : state) {
        benchBus().WriteDriverRegister("00100000", "01010011", 1, global);
        ++registerWrites;
    }
    benchPortAccess().removeTap(&counter);
    // An SPI register write is one chain frame; an I²C one a transaction per chip it reaches.
    const uint64_t frames = registerWrites * uint64_t(spi ? 1 : global ? chips : 1);
    state.counters["syscalls_per_register_write"] = double(calls->calls) / double(registerWrites);
    state.counters["syscalls_per_frame"] = double(calls->calls) / double(frames);
    state.counters["port_writes_per_frame"] = double(portWrites) / double(frames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(spi ? "program's own cost: a real bus adds one ioctl and the transfer a frame"
                       : "program's own cost: a real bus adds two ioctls (the address asked, the transfer) and the "
                         "transfer a frame");
    perWrite(state, portWrites);
}
BENCHMARK(BM_LinuxBuses)
    ->ArgNames({"spi", "chips", "global", "smbus"})
    ->Args({1, 1, 0, 0})
    ->Args({1, 2, 0, 0})
    ->Args({1, 16, 0, 0})
    ->Args({1, 16, 1, 0})
    ->Args({0, 1, 0, 0})
    ->Args({0, 16, 1, 0})
    ->Args({0, 1, 0, 1})
    ->Args({0, 16, 1, 1});

// The same register writes into the port that only counts, the board attached: what a bit-bang
// backend costs the program per port write before its one system call a write.
void BM_BitBangFloor(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    const auto chips = int16_t(state.range(1));
    VirtualBoard board;
    board.setChainLength(chips);
    board.setBusSize(chips);
    VirtualBoardLink link(board, benchPortAccess());
    CountingPort &port = setUpCountingPort(spi, chips);
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchmark::DoNotOptimize(port.sum);
    perWrite(state, port.count);
}
BENCHMARK(BM_BitBangFloor)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

} // namespace
