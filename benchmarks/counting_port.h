// The benchmarks' bus served by a counting port, and the per-write counter.
#pragma once

#include "bench_bus.h"

#include "core/ports/port_chooser.h"
#include "support/counting_port.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

// The benchmarks' bus for `chips` chips on SPI or I2C, port 888 served by a fresh CountingPort,
// which the port layer owns.
inline CountingPort &setUpCountingPort(bool spi, int16_t chips)
{
    loadBenchBus(benchBus(), spi, chips);
    auto port = std::make_unique<CountingPort>();
    CountingPort &ref = *port;
    benchPortChooser().installBackend(Lpt1Address, std::move(port));
    return ref;
}

// Reports `writes` port writes as items and as nanoseconds per write.
inline void perWrite(benchmark::State &state, uint64_t writes)
{
    state.counters["ns_per_write"] =
        benchmark::Counter(double(writes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(writes));
}
