// The USB bit-bang backend: USB writes per register write, bytes per port write, and its generation cost next to a counting port.
// The transport that only counts takes no time: a real adapter adds a USB write per register write
// (libusb's system calls, see BM_OneSystemCall, and the transfer itself) to the program's own cost.
#include "counting_port.h"
#include "system_call.h"

#include "core/commands/demo_pattern.h"
#include "core/fonts/font_upload.h"
#include "core/ports/usb_bitbang/backend.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{

// A transport that only counts: every USB write, and the bytes in them.
class CountingUsbIo final : public UsbBitBangIo
{
public:
    bool startBitBang(uint8_t, int) override { return true; }
    bool transfer(const uint8_t *bytes, uint8_t *, int count) override
    {
        ++writes;
        this->bytes += uint64_t(count);
        last = bytes[count - 1];
        return true;
    }
    bool readPins(uint8_t &pins) override
    {
        pins = UsbBlinkPin;
        return true;
    }
    UsbIoFailure lastFailure() const override { return {}; }
    uint64_t writes = 0, bytes = 0;
    uint8_t last = 0;
};

// Counts the port writes the taps see.
class WriteCounter final : public PortTap
{
public:
    void portWritten(int32_t, std::span<const uint8_t> values) override { count += values.size(); }
    uint64_t count = 0;
};

// Serves port 888 with the USB backend over a fresh counting transport, the bus set up as for
// `setUpCountingPort`.
CountingUsbIo &setUpUsbPort(bool spi, int16_t chips)
{
    setUpCountingPort(spi, chips); // the bus settings; its port is replaced below
    auto io = std::make_unique<CountingUsbIo>();
    CountingUsbIo &ref = *io;
    benchPortChooser().installBackend(888, std::make_unique<UsbBitBangBackend>(std::move(io), "bench"));
    return ref;
}

struct Scenario {
    bool spi;
    int16_t chips;
    int registerWrites; // per run
    std::function<void()> run;
};

const std::string kFonts = [] {
    std::string bits(840, '0');
    for (size_t i = 0; i < bits.size(); i += 3)
        bits[i] = '1';
    return bits;
}();

Scenario scenario(int64_t which)
{
    switch (which) {
    case 0:
        return {true, 1, 1, [] { benchBus().WriteDriverRegister("00100000", "01010011", 1, false); }};
    case 1:
        return {true, 16, 1, [] { benchBus().WriteDriverRegister("00100000", "01010011", 1, true); }};
    case 2:
        return {false, 1, 1, [] { benchBus().WriteDriverRegister("00100000", "01010011", 1, false); }};
    case 3:
        return {false, 16, 1, [] { benchBus().WriteDriverRegister("00100000", "01010011", 1, true); }};
    case 4:
        return {true, 16, 121, [] { UploadFonts(benchBus(), "00000101", kFonts, 1, true); }};
    default:
        return {true, 1, 42, [] { SendDemonstrationPattern(benchBus()); }};
    }
}

// USB writes per register write and bytes per port write; also the time per port write.
void BM_UsbTransfers(benchmark::State &state)
{
    const Scenario s = scenario(state.range(0));
    CountingUsbIo &io = setUpUsbPort(s.spi, s.chips);
    WriteCounter counter;
    benchPortAccess().addTap(&counter);
    for (auto _ : state)
        s.run();
    benchPortAccess().removeTap(&counter);
    const double runs = double(state.iterations());
    state.counters["usb_writes_per_register_write"] = double(io.writes) / (runs * s.registerWrites);
    state.counters["bytes_per_port_write"] = double(io.bytes) / double(counter.count);
    state.counters["port_writes_per_run"] = double(counter.count) / runs;
    benchmark::DoNotOptimize(io.last);
    perWrite(state, counter.count);
}
BENCHMARK(BM_UsbTransfers)
    ->ArgName("case")
    ->Arg(0) // SPI, 1 chip
    ->Arg(1) // SPI, 16 chips, global
    ->Arg(2) // I2C, 1 chip
    ->Arg(3) // I2C, 16 chips, global: 16 transactions in one burst
    ->Arg(4) // 16-chip global font upload (SPI)
    ->Arg(5); // the demonstration pattern

// The generation cost per port write: the same register writes on the USB backend over a
// transport that only counts, and on the counting port.
void BM_WriteDriverRegisterUsb(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    CountingUsbIo &io = setUpUsbPort(spi, int16_t(state.range(1)));
    WriteCounter counter;
    benchPortAccess().addTap(&counter);
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchPortAccess().removeTap(&counter);
    benchmark::DoNotOptimize(io.last);
    state.SetLabel("program's own cost: a real adapter adds a USB write per register write");
    perWrite(state, counter.count);
}
BENCHMARK(BM_WriteDriverRegisterUsb)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

void BM_WriteDriverRegisterCounting(benchmark::State &state)
{
    const bool spi = state.range(0) != 0;
    CountingPort &port = setUpCountingPort(spi, int16_t(state.range(1)));
    WriteCounter counter; // the same tap, so the two differ only in the backend
    benchPortAccess().addTap(&counter);
    for (auto _ : state)
        benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchPortAccess().removeTap(&counter);
    benchmark::DoNotOptimize(port.sum);
    perWrite(state, port.count);
}
BENCHMARK(BM_WriteDriverRegisterCounting)->ArgNames({"spi", "chips"})->Args({1, 1})->Args({1, 16})->Args({0, 1});

} // namespace
