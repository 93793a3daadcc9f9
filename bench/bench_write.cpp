// Generation cost per port write of WriteDriverRegister, next to a plain loop of port calls.
#include "bus/bus_state.h"
#include "bus/dlportio.h"
#include "bus/port_access.h"

#include <benchmark/benchmark.h>

namespace {

// A port that only counts what it is given.
class CountingPort final : public PortBackend {
public:
    void writeData(uint8_t value) override { sum += value; ++count; }
    uint16_t readStatusWord() override { return 0x78; }
    std::string describe() const override { return "counting"; }
    uint64_t sum = 0, count = 0;
};

// Ownership of the port passes to PortAccess, so the returned reference is usable only while that
// backend stays installed. Each call installs a new port, so counts start from zero for each run.
CountingPort &setUp(bool spi, int16_t chips)
{
    BusState &b = busState();
    b.PortAddress = 888;
    // Each line has a bit of its own, so one port byte can carry all their levels at once.
    b.SpiClkMask = 1, b.SpiCsMask = 2, b.SpiDinMask = 4, b.I2cSclMask = 8, b.I2cSdaMask = 16, b.BlinkMask = 64;
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = chips;
    b.I2cAddressPattern = "1010000x";
    b.NoOpAddress = "00000000";
    b.NoOpData = "11111111";
    auto port = std::make_unique<CountingPort>();
    // Taken before the move below, which leaves `port` null.
    CountingPort &ref = *port;
    PortAccess::instance().installBackend(888, std::move(port));
    return ref;
}

void report(benchmark::State &state, const CountingPort &port)
{
    benchmark::DoNotOptimize(port.sum);
    // The rate is count over measured time, and the inversion makes it seconds per write:
    // 1,000,000 writes in 0.002 s give 2e-9, printed as 2n.
    state.counters["ns_per_write"] = benchmark::Counter(double(port.count), benchmark::Counter::kIsRate
                                                                                | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(port.count));
}

void BM_WriteDriverRegister(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    CountingPort &port = setUp(spi, int16_t(state.range(1)));
    for (auto _ : state)
        WriteDriverRegister("00100000", "01010011", 1, false);
    report(state, port);
}
BENCHMARK(BM_WriteDriverRegister)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

// The floor: the same number of port calls with nothing composed.
void BM_PlainPortCalls(benchmark::State &state)
{
    // One register write to one SPI chip takes 35 port writes, hence the loop's 35; `i & 7` stays
    // within the three SPI mask bits 1, 2 and 4.
    CountingPort &port = setUp(true, 1);
    for (auto _ : state)
        for (int i = 0; i < 35; ++i)
            DlPortWritePortUchar(888, uint8_t(i & 7));
    report(state, port);
}
BENCHMARK(BM_PlainPortCalls);

} // namespace
