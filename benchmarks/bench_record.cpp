// What recording to a VCD file costs per port write: on the write path, in the recorder's thread, and
// end to end on the simulated port, which waits for the recorder.
#include "counting_port.h"
#include "write_counter.h"

#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/capture/vcd_recorder.h"
#include "core/capture/vcd_stream.h"
#include "core/ports/port_access.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{

// Recordings go to the temporary folder ($TMPDIR, else /tmp): point it at the disk to be measured.
std::string recordingPath() { return (std::filesystem::temp_directory_path() / "kld-bench-record.vcd").string(); }

class Capture final : public PortTap
{
public:
    void portWritten(int32_t, std::span<const uint8_t> run) override
    {
        values.insert(values.end(), run.begin(), run.end());
    }
    std::vector<uint8_t> values;
};

// The port values of one register write to driver 1 of a two-chip SPI chain.
std::vector<uint8_t> spiFrame()
{
    setUpCountingPort(true, 2);
    Capture capture;
    benchPortAccess().addTap(&capture);
    benchBus().WriteDriverRegister("00100000", "01010011", 1, false);
    benchPortAccess().removeTap(&capture);
    return capture.values;
}

void finish(benchmark::State &state, VirtualBoard &board, VcdRecorder &recorder)
{
    board.stopRecording();
    std::string error;
    if (!recorder.finish(&error))
        state.SkipWithError(error.c_str());
    std::remove(recorder.path().c_str());
}

// The write path while recording: the board decodes each write and hands it to the recorder (a
// clock read, the BLINK level, one slot of the ring). bench_decode's DecodeFrame is the same
// without recording. A write that finds the ring full is counted in "lost" (it skips the slot).
void BM_RecordOnTheWritePath(benchmark::State &state)
{
    const std::vector<uint8_t> values = spiFrame();
    VirtualBoard board;
    VcdRecorder recorder;
    std::string error;
    if (!board.startRecording(recorder, recordingPath(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint64_t writes = 0;
    for (auto _ : state) {
        for (uint8_t v : values)
            board.feed(v);
        writes += values.size();
    }
    finish(state, board, recorder);
    state.counters["lost"] = double(recorder.lostWrites());
    perWrite(state, writes);
}
BENCHMARK(BM_RecordOnTheWritePath);

// The recorder's thread, without the file: one sample turned into VCD text.
void BM_FormatOneWrite(benchmark::State &state)
{
    const std::vector<uint8_t> values = spiFrame();
    VcdStream vcd;
    char text[VcdStream::MaxChunkBytes];
    vcd.begin(values.back(), true, text);
    int64_t ns = 0;
    uint64_t writes = 0, bytes = 0;
    for (auto _ : state) {
        for (uint8_t v : values) {
            ns += 1000; // one write a microsecond, as a real port
            bytes += vcd.sample({ns, v, true, false}, text);
            benchmark::DoNotOptimize(text);
        }
        writes += values.size();
    }
    state.counters["bytes_per_write"] = double(bytes) / double(writes);
    perWrite(state, writes);
}
BENCHMARK(BM_FormatOneWrite);

// End to end: register writes on the simulated port recorded to a file, the port waiting whenever
// the recorder's thread falls behind, and the time to finish the file included. Each iteration is
// 100,000 register writes of 67 port writes (6.7 million writes, about 80 MB of text), long enough
// that the ring fills and the pace is the recorder's, not the ring's. The file reaches the page
// cache, not the disk (nothing waits for it to be written out): this is the recorder's pace, and a
// disk slower than it sets its own.
void BM_RecordSimulatedPortToDisk(benchmark::State &state)
{
    Bus bus; // no backend factories: the simulated port serves 888
    loadBenchBus(bus, true, 2);
    PortAccess &access = bus.access();
    VirtualBoard board;
    VirtualBoardLink link(board, access);
    uint64_t writes = 0;
    WriteCounter counter(&writes);
    access.addTap(&counter);
    uint64_t bytes = 0, lost = 0;
    for (auto _ : state) {
        VcdRecorder recorder;
        std::string error;
        if (!board.startRecording(recorder, recordingPath(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int i = 0; i < 100'000; ++i)
            bus.WriteDriverRegister("00100000", "01010011", 1, false);
        finish(state, board, recorder);
        bytes += recorder.fileBytes();
        lost += recorder.lostWrites();
    }
    access.removeTap(&counter);
    state.counters["bytes_per_write"] = double(bytes) / double(writes);
    state.counters["lost"] = double(lost);
    state.SetLabel("to the page cache, not waiting for the disk");
    perWrite(state, writes);
}
BENCHMARK(BM_RecordSimulatedPortToDisk)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
