// Keeping a replay's writes and faults, and rebuilding the chips at a moment from the nearest snapshot.
#include "core/replay/replay_timeline.h"

#include <algorithm>

// Only the clock is set up here. The snapshot list stays empty until replayBegins or the first
// write fills it.
ReplayTimeline::ReplayTimeline(const TimeUnit &unit) : m_clock(unit) {}

void ReplayTimeline::replayBegins(int64_t time)
{
    const int64_t ns = m_clock.ns(time);
    // The chips are powered up before being copied as snapshot 0, so states rebuilt from it start
    // from the same moment as m_latest.
    for (LedChip &c : m_latest.chain)
        c.powerUp(ns);
    for (LedChip &c : m_latest.bus)
        c.powerUp(ns);
    m_writes.clear();
    m_faults.clear();
    m_snapshots.assign(1, m_latest);
}

// Used both for writes as they arrive and for rebuilding, so the two give the same chips. The chip
// number must be within 1 to MaxChips; replayWrite checks that before it stores a write.
void ReplayTimeline::take(ChipStates &chips, const ReplayWrite &write, int64_t ns)
{
    LedChip &chip =
        write.bus == ChipGroup::Chain ? chips.chain[size_t(write.chip - 1)] : chips.bus[size_t(write.chip - 1)];
    chip.write(write.address, write.data, ns);
}

void ReplayTimeline::replayWrite(const ReplayWrite &write)
{
    if (write.chip < 1 || write.chip > VirtualBoard::MaxChips)
        return;
    // Without a replayBegins, the state before the first write becomes snapshot 0; statesAfter
    // relies on that index.
    if (m_snapshots.empty())
        m_snapshots.push_back(m_latest);
    take(m_latest, write, m_clock.ns(write.time));
    m_writes.push_back(write);
    // Tested after the write is both applied and stored, so snapshot k holds exactly the first k *
    // SnapshotEvery writes.
    if (m_writes.size() % SnapshotEvery == 0)
        m_snapshots.push_back(m_latest);
}

void ReplayTimeline::replayFault(const ReplayFault &fault) { m_faults.push_back(fault); }

// The binary search needs the writes in time order. Writes at `time` itself are counted: for times
// 5, 8, 8, 12, asking for 8 gives 3.
size_t ReplayTimeline::writesUpTo(int64_t time) const
{
    return size_t(std::upper_bound(m_writes.begin(), m_writes.end(), time,
                                   [](int64_t t, const ReplayWrite &w) { return t < w.time; })
                  - m_writes.begin());
}

size_t ReplayTimeline::faultsUpTo(int64_t time) const
{
    return size_t(std::upper_bound(m_faults.begin(), m_faults.end(), time,
                                   [](int64_t t, const ReplayFault &f) { return t < f.time; })
                  - m_faults.begin());
}

ChipStates ReplayTimeline::statesAfter(size_t count) const
{
    count = std::min(count, m_writes.size());
    if (count == m_writes.size())
        return m_latest;
    if (m_snapshots.empty())
        return m_latest;
    // For 2500 of more writes, 2500 / 1024 picks snapshot 2, and the 452 writes from index 2048 to
    // 2499 are applied to its copy.
    const size_t snapshot = std::min(count / SnapshotEvery, m_snapshots.size() - 1);
    ChipStates chips = m_snapshots[snapshot];
    for (size_t i = snapshot * SnapshotEvery; i < count; ++i)
        take(chips, m_writes[i], m_clock.ns(m_writes[i].time));
    return chips;
}

size_t ReplayTimeline::memoryBytes() const
{
    // Capacity is counted rather than size, because a vector's spare room is held memory too.
    return m_writes.capacity() * sizeof(ReplayWrite) + m_faults.capacity() * sizeof(ReplayFault)
           + m_snapshots.capacity() * sizeof(ChipStates);
}
