// The replay's own costs in the core: level changes fed into the virtual chips, and the chips at a
// cursor anywhere in a timeline of a million writes (what the window's replay view redraws from).
#include "counting_port.h"

#include "core/protocol/wire_levels.h"
#include "core/registers/register_map.h"
#include "core/replay/capture_replay.h"
#include "core/replay/replay_timeline.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// The bench's own port writes as the level changes of its six lines, one microsecond apart: what
// its recording holds.
class LevelCapture final : public PortTap
{
public:
    void portWritten(int32_t, std::span<const uint8_t> run) override
    {
        for (const uint8_t v : run) {
            const uint8_t now = uint8_t(m_table[v] | CaptureReplay::BlinkBit);
            ++m_time;
            for (uint32_t line = 0; line < 6; ++line)
                if ((now ^ m_levels) & (1u << line))
                    changes.push_back({m_time, line, (now >> line) & 1 ? Level::High : Level::Low});
            m_levels = now;
        }
    }
    std::vector<LevelChange> changes;

private:
    WireTable m_table = wireTable();
    uint8_t m_levels = uint8_t(Wire::Idle | CaptureReplay::BlinkBit);
    int64_t m_time = 0;
};

CaptureHeader benchLines()
{
    CaptureHeader header;
    header.unit = {1, 1'000'000};
    for (const PortWiring::Line &line : PortWiring::Lines) {
        CaptureChannel channel;
        channel.name = line.name;
        header.channels.push_back(channel);
    }
    return header;
}

// 600 `text` commands to a chain of 16, each chip in turn: the recording the command line's
// benchmark makes (replay_speed), held in memory.
const std::vector<LevelChange> &chain16Text600()
{
    static const std::vector<LevelChange> changes = [] {
        setUpCountingPort(true, 16);
        LevelCapture capture;
        benchPortAccess().addTap(&capture);
        for (int i = 0; i < 600; ++i)
            for (int d = 0; d < 4; ++d)
                benchBus().WriteDriverRegister(Reg::digit(0, d).bits, "0100000" + std::string(1, "01"[(i + d) & 1]),
                                               int16_t(i % 16 + 1), false);
        benchPortAccess().removeTap(&capture);
        return capture.changes;
    }();
    return changes;
}

// Every change of the recording into the chips, from memory (the reader's cost apart), with the
// writes listed to a timeline as the window keeps them.
void BM_ReplayChain16(benchmark::State &state)
{
    const std::vector<LevelChange> &changes = chain16Text600();
    const CaptureHeader header = benchLines();
    ReplaySettings settings;
    settings.mapping = resolveMapping({}, header.channels).mapping;
    size_t writes = 0;
    for (auto _ : state) {
        ReplayTimeline timeline(header.unit);
        CaptureReplay replay(header, settings, &timeline);
        for (size_t at = 0; at < changes.size(); at += 4096)
            replay.feed(std::span(changes).subspan(at, std::min<size_t>(4096, changes.size() - at)));
        replay.finish(changes.back().time);
        writes = timeline.writes().size();
        benchmark::DoNotOptimize(replay.board().chainChip(16).digitCode(0, 0));
    }
    state.counters["ns_per_change"] = benchmark::Counter(
        double(changes.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["changes"] = double(changes.size());
    state.counters["writes"] = double(writes);
}
BENCHMARK(BM_ReplayChain16)->Unit(benchmark::kMillisecond);

// The chips at a cursor anywhere in a capture of a million writes to 16 chips: the nearest snapshot
// and the writes after it. Also the timeline's memory.
void BM_TimelineCursor(benchmark::State &state)
{
    constexpr size_t Writes = 1'000'000;
    static ReplayTimeline timeline = [] {
        ReplayTimeline t(TimeUnit{1, 1'000'000});
        t.replayBegins(0);
        for (size_t i = 0; i < Writes; ++i)
            t.replayWrite({int64_t(i) * 10, ChipGroup::Chain, uint8_t(i % 16 + 1),
                           uint8_t(i % 7 == 0 ? Reg::Configuration.address : Reg::digit(0, int(i % 4)).address),
                           uint8_t(i % 7 == 0 ? 0x19 : 0x20 + i % 90), 0x80});
        return t;
    }();
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> anywhere(0, int64_t(Writes) * 10);
    for (auto _ : state) {
        const ChipStates chips = timeline.statesAt(anywhere(random));
        benchmark::DoNotOptimize(chips.chain[15].digitCode(0, 3));
    }
    state.counters["writes"] = double(timeline.writes().size());
    state.counters["timeline_MiB"] = double(timeline.memoryBytes()) / double(1 << 20);
}
BENCHMARK(BM_TimelineCursor)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
