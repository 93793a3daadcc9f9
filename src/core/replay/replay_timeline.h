// A replay kept whole: its register writes and faults as lists with times, and the chips' state at any moment, fast.
#pragma once

#include "core/chips/led_chip.h"
#include "core/replay/capture_replay.h"
#include "core/replay/replay_events.h"
#include "core/replay/replay_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The chips of a replayed board, without its decoders: what a display shows at a moment.
struct ChipStates {
    std::array<LedChip, VirtualBoard::MaxChips> chain{};
    std::array<LedChip, VirtualBoard::MaxChips> bus{};
    const LedChip &chip(ChipGroup which, int number) const
    {
        const size_t slot = size_t(number < 1                        ? 0
                                   : number > VirtualBoard::MaxChips ? VirtualBoard::MaxChips - 1
                                                                     : number - 1);
        return which == ChipGroup::Chain ? chain[slot] : bus[slot];
    }
};

// Listens to a replay and keeps every write and fault. The chips' state after any number of writes
// is a copy of the nearest snapshot before it (one every SnapshotEvery writes) and at most
// SnapshotEvery - 1 writes applied to it, so a cursor anywhere in a capture of a million writes
// costs the same as near its start; memory grows with the writes, not with the capture's samples.
class ReplayTimeline final : public ReplaySink
{
public:
    static constexpr size_t SnapshotEvery = 1024;

    explicit ReplayTimeline(const TimeUnit &unit);

    void replayBegins(int64_t time) override;
    void replayWrite(const ReplayWrite &write) override;
    void replayFault(const ReplayFault &fault) override;

    const std::vector<ReplayWrite> &writes() const { return m_writes; }
    const std::vector<ReplayFault> &faults() const { return m_faults; }
    // How many writes (faults) happened at or before `time`.
    size_t writesUpTo(int64_t time) const;
    size_t faultsUpTo(int64_t time) const;

    // The chips once the first `count` writes were taken (all of them for a larger count).
    ChipStates statesAfter(size_t count) const;
    // The chips at `time`: after every write at or before it.
    ChipStates statesAt(int64_t time) const { return statesAfter(writesUpTo(time)); }
    // The chips after the last write (as the replay's board holds them).
    const ChipStates &latest() const { return m_latest; }

    // The bytes held: the lists and the snapshots.
    size_t memoryBytes() const;

private:
    static void take(ChipStates &chips, const ReplayWrite &write, int64_t ns);

    TickClock m_clock;
    std::vector<ReplayWrite> m_writes;
    std::vector<ReplayFault> m_faults;
    std::vector<ChipStates> m_snapshots; // [k]: after the first k * SnapshotEvery writes
    ChipStates m_latest;
};
