// A port backend that only counts what it is given, the bus set up around it, and the per-write counter.
#pragma once

#include "bench_bus.h"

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
    uint16_t readStatusWord() override { return PortWiring::RestingStatus; }
    std::string describe() const override { return "counting"; }
    uint64_t sum = 0, count = 0;
};

// The port access the benchmarks write through, installed for the port operations: no backend
// factories, so nothing real is ever opened.
inline PortAccess &benchPortAccess()
{
    static PortAccess access;
    useBenchPortAccess(&access);
    return access;
}

// Loads the usual line masks for `chips` chips on SPI or I2C and serves port 888 with a fresh
// CountingPort, which the port layer owns.
inline CountingPort &setUpCountingPort(bool spi, int16_t chips)
{
    loadBenchBus(spi, chips);
    auto port = std::make_unique<CountingPort>();
    CountingPort &ref = *port;
    benchPortAccess().installBackend(Lpt1Address, std::move(port));
    return ref;
}

// Reports `writes` port writes as items and as nanoseconds per write.
inline void perWrite(benchmark::State &state, uint64_t writes)
{
    state.counters["ns_per_write"] =
        benchmark::Counter(double(writes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(writes));
}
