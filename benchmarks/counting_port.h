// A port backend that only counts what it is given, the bus set up around it, and the per-write counter.
#pragma once

#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/ports/port_access.h"
#include "core/ports/port_backend.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

// A port that only counts what it is given, standing for fast hardware.
class CountingPort final : public PortBackend
{
public:
    void writeData(uint8_t value) override
    {
        sum += value;
        ++count;
    }
    uint16_t readStatusWord() override { return 0x78; }
    std::string describe() const override { return "counting"; }
    uint64_t sum = 0, count = 0;
};

// The port access the benchmarks write through, installed for the port operations: no backend
// factories, so nothing real is ever opened.
inline PortAccess &benchPortAccess()
{
    static PortAccess access;
    setPortAccess(&access);
    return access;
}

// Loads the usual line masks for `chips` chips on SPI or I2C and serves port 888 with a fresh
// CountingPort, which the port layer owns.
inline CountingPort &setUpCountingPort(bool spi, int16_t chips)
{
    BusState &b = busState();
    b.PortAddress = 888;
    b.SpiClkMask = 1, b.SpiCsMask = 2, b.SpiDinMask = 4, b.I2cSclMask = 8, b.I2cSdaMask = 16, b.BlinkMask = 64;
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = chips;
    b.I2cAddressPattern = "1010000x";
    b.NoOpAddress = "00000000";
    b.NoOpData = "11111111";
    auto port = std::make_unique<CountingPort>();
    CountingPort &ref = *port;
    benchPortAccess().installBackend(888, std::move(port));
    return ref;
}

// Reports `writes` port writes as items and as nanoseconds per write.
inline void perWrite(benchmark::State &state, uint64_t writes)
{
    state.counters["ns_per_write"] =
        benchmark::Counter(double(writes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(writes));
}
