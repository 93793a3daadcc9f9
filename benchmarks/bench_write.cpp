// Generation cost per port write of WriteDriverRegister, next to a plain loop of port calls.
#include "counting_port.h"

#include <benchmark/benchmark.h>

namespace
{

void report(benchmark::State &state, const CountingPort &port)
{
    benchmark::DoNotOptimize(port.sum);
    perWrite(state, port.count);
}

void BM_WriteDriverRegister(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    CountingPort &port = setUpCountingPort(spi, int16_t(state.range(1)));
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    report(state, port);
}
BENCHMARK(BM_WriteDriverRegister)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

// The floor: the same number of port calls with nothing composed.
void BM_PlainPortCalls(benchmark::State &state)
{
    CountingPort &port = setUpCountingPort(true, 1);
    for (auto _ : state)
        for (int i = 0; i < 35; ++i)
            benchBus().DlPortWritePortUchar(888, uint8_t(i & 7));
    report(state, port);
}
BENCHMARK(BM_PlainPortCalls);

} // namespace
