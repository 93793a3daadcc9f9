// Decoding cost per port write on the virtual board, next to the cost of generating the write.
#include "counting_port.h"

#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/ports/port_access.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

class Capture final : public PortTap
{
public:
    void portWritten(int32_t, std::span<const uint8_t> run) override
    {
        values.insert(values.end(), run.begin(), run.end());
    }
    std::vector<uint8_t> values;
};

// The port values of one global register write to `chips` chips.
std::vector<uint8_t> frame(bool spi, int16_t chips)
{
    setUpCountingPort(spi, chips);
    Capture capture;
    benchPortAccess().addTap(&capture);
    benchBus().WriteDriverRegister("00100000", "01010011", 1, true);
    benchPortAccess().removeTap(&capture);
    return capture.values;
}

// The board alone, fed a captured frame: SPI with 2 and 16 chips (global: every chip latches),
// I2C to 2 and 16 chips.
void BM_DecodeFrame(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    const int16_t chips = int16_t(state.range(1));
    const std::vector<uint8_t> values = frame(spi, chips);
    VirtualBoard board;
    board.setChainLength(chips);
    board.setBusSize(chips);
    uint64_t writes = 0;
    for (auto _ : state) {
        for (uint8_t v : values)
            board.feed(v);
        writes += values.size();
    }
    benchmark::DoNotOptimize(board.chainChip(1).registerValue(0x20));
    perWrite(state, writes);
}
BENCHMARK(BM_DecodeFrame)->ArgNames({"spi", "chips"})->Args({1, 2})->Args({1, 16})->Args({0, 2})->Args({0, 16});

// Random port values: the decoders' worst case of edges on every line.
void BM_DecodeGarbage(benchmark::State &state)
{
    std::vector<uint8_t> values(4096);
    std::mt19937 rng(7);
    for (uint8_t &v : values)
        v = uint8_t(rng());
    VirtualBoard board;
    board.setChainLength(16);
    board.setBusSize(16);
    uint64_t writes = 0;
    for (auto _ : state) {
        for (uint8_t v : values)
            board.feed(v);
        writes += values.size();
    }
    benchmark::DoNotOptimize(board.chainChip(1).writeCount());
    perWrite(state, writes);
}
BENCHMARK(BM_DecodeGarbage);

// WriteDriverRegister through the port layer, without and with the board attached: the difference
// is what feeding the board costs the program per write.
void BM_GenerateAndDecode(benchmark::State &state)
{
    const bool attached = state.range(0) != 0;
    const bool spi = state.range(1) != 0;
    CountingPort &port = setUpCountingPort(spi, 2);
    VirtualBoard board;
    std::unique_ptr<VirtualBoardLink> link;
    if (attached)
        link = std::make_unique<VirtualBoardLink>(board, benchPortAccess());
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchmark::DoNotOptimize(port.sum);
    perWrite(state, port.count);
}
BENCHMARK(BM_GenerateAndDecode)->ArgNames({"board", "spi"})->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0});

} // namespace
