// Generation cost per port write with the GPIO-lines backend on a chip that only counts, next to the counting port, and the set calls per port write.
// The chip that only counts takes no time: on a real chip each port write adds one set call, an
// ioctl (BM_OneSystemCall is one ioctl here), about a hundred times the program's own cost.
#include "counting_port.h"
#include "system_call.h"

#include "core/ports/gpio_lines/backend.h"
#include "words/port_words.h"

#include <benchmark/benchmark.h>

#include <cerrno>

namespace
{

// A GPIO chip that only counts the calls it is given, standing for the kernel's line handle.
class CountingGpioChip final : public GpioChip
{
public:
    std::string name() const override { return "gpiochip0"; }
    std::string label() const override { return "counting"; }
    unsigned lineCount() const override { return 54; }
    GpioLineInfo lineInfo(unsigned) override { return {}; }
    int requestOutputs(std::span<const unsigned>, uint8_t, bool, const char *) override { return 0; }
    int requestInput(unsigned, const char *) override { return 0; }
    int setOutputs(uint8_t levels) override
    {
        sum += levels;
        ++sets;
        return 0;
    }
    int readInput() override { return 1; }
    uint64_t sum = 0, sets = 0;
};

class CountingGpioSystem final : public GpioSystem
{
public:
    std::vector<std::string> chipPaths() const override { return {"/dev/gpiochip0"}; }
    std::unique_ptr<GpioChip> open(const std::string &, int &error) const override
    {
        error = 0;
        auto chip = std::make_unique<CountingGpioChip>();
        last = chip.get();
        return chip;
    }
    mutable CountingGpioChip *last = nullptr;
};

// Counts the port writes of one register write, so the set calls can be put per port write.
class WriteCounter final : public PortTap
{
public:
    void portWritten(int32_t, std::span<const uint8_t> values) override { writes += values.size(); }
    uint64_t writes = 0;
};

uint64_t portWritesPerRegisterWrite()
{
    WriteCounter counter;
    benchPortAccess().addTap(&counter);
    benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchPortAccess().removeTap(&counter);
    return counter.writes;
}

// The floor: the same register writes into the port that only counts.
void BM_CountingPort(benchmark::State &state)
{
    CountingPort &port = setUpCountingPort(state.range(0) != 0, int16_t(state.range(1)));
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchmark::DoNotOptimize(port.sum);
    perWrite(state, port.count);
}
BENCHMARK(BM_CountingPort)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

void BM_GpioLines(benchmark::State &state)
{
    setUpCountingPort(state.range(0) != 0, int16_t(state.range(1)));
    static const CountingGpioSystem system;
    GpioLinesSettings settings;
    settings.i2c =
        state.range(2) ? GpioLinesSettings::I2cDrive::OpenDrain : GpioLinesSettings::I2cDrive::TransistorStage;
    PortProbe probe = GpioLinesBackend::open(settings, system);
    if (!probe.backend) {
        state.SkipWithError(portFaultText(probe.fault, ActionWords::window()).c_str());
        return;
    }
    CountingGpioChip &chip = *system.last;
    benchPortChooser().installBackend(888, std::move(probe.backend));
    const uint64_t perRegisterWrite = portWritesPerRegisterWrite();
    chip.sets = 0;

    uint64_t registerWrites = 0;
    for (auto _ : state) {
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
        ++registerWrites;
    }
    benchmark::DoNotOptimize(chip.sum);
    const uint64_t portWrites = registerWrites * perRegisterWrite;
    state.counters["set_calls_per_write"] = double(chip.sets) / double(portWrites);
    state.SetLabel("program's own cost: a real chip adds one ioctl a write");
    perWrite(state, portWrites);
}
BENCHMARK(BM_GpioLines)
    ->ArgNames({"spi", "chips", "open_drain"})
    ->Args({1, 1, 0})
    ->Args({1, 16, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1});

} // namespace
