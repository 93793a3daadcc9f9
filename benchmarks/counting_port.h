// The bus the benchmarks write through, served by a counting port, and the per-write counter.
#pragma once

#include "core/bus/bus.h"
#include "core/ports/port_access.h"
#include "support/counting_port.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

// The bus the benchmarks write through: no backend factories, so nothing real is ever opened.
inline Bus &benchBus()
{
    static Bus bus;
    return bus;
}
inline PortAccess &benchPortAccess() { return benchBus().access(); }

// The bus at its default settings for `chips` chips on SPI or I2C, port 888 served by a fresh
// CountingPort, which the port layer owns.
inline CountingPort &setUpCountingPort(bool spi, int16_t chips)
{
    BusState &b = benchBus().state();
    loadBusDefaults(b);
    b.SpiSelected = spi;
    b.SpiDriverCount = b.I2cDriverCount = chips;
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
