// A capture's lines as a trace draws them: each line's changes summarised per span of time at scales eight apart, in bounded memory.
#pragma once

#include "core/capture/trace_summary.h"
#include "core/replay/capture_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Up to eight of a capture's channels, each a lane (bit 1 << lane of the levels). Time is cut into
// buckets of 1, 8, 64, … ticks from the capture's first time; each scale keeps an entry only for
// the buckets in which a lane changed (the levels entering and leaving it, and the lanes that
// changed in it), so an idle stretch costs nothing at any scale. A view takes the coarsest scale
// whose buckets are no wider than its columns: it reads at most eight entries a column whatever
// the zoom and however long the capture, like an analyser's mipmaps. Where the scales together
// outgrow the memory budget, the finest is let go (a view zoomed in closer than the finest kept
// scale sees its buckets, not single edges), so memory follows the budget, never the capture.
class LaneSummary
{
public:
    static constexpr int MaxLanes = 8;
    static constexpr int ScaleBits = 3; // each scale's buckets are 2^3 times the finer one's
    static constexpr size_t DefaultBudgetBytes = size_t(32) << 20;

    // Lane i draws the capture's channel `laneChannels[i]` (a channel may be drawn in several
    // lanes). A lane in `releasedHigh` is pulled up: a released (`z`) level is high there, and keeps
    // the previous level elsewhere; an unknown (`x`) level always keeps the previous one.
    explicit LaneSummary(std::span<const uint32_t> laneChannels, uint8_t releasedHigh = 0,
                         size_t budgetBytes = DefaultBudgetBytes);
    LaneSummary(const LaneSummary &) = delete;
    LaneSummary &operator=(const LaneSummary &) = delete;

    // The capture's next changes, in time order. The changes of one time are taken as one moment:
    // a lane that changes and changes back within it did not change.
    void feed(std::span<const LevelChange> changes);
    // The capture ended at `endTime` (not before its last change).
    void finish(int64_t endTime);

    int laneCount() const { return m_laneCount; }
    bool empty() const { return !m_begun; }
    int64_t firstTime() const { return m_origin; }
    int64_t endTime() const { return m_end; }
    // The lanes that have had a level at all (before a lane's first change its level is not known).
    uint8_t knownLanes() const { return m_known; }
    // The levels at `time` (before the first time: as the first moment left them). Exact where the
    // finest kept scale is one tick; else the levels after the last bucket that begins at or before it.
    uint8_t levelsAt(int64_t time) const;

    // `width` columns of a view whose column c spans [first + c * ticksPerColumn, first + (c + 1) *
    // ticksPerColumn), up to the capture's end (none past it, none before its first time: `first` is
    // taken as the first time if earlier). Costs the columns and at most eight entries a column.
    void columns(double first, double ticksPerColumn, int width, std::vector<TraceColumn> &out) const;

    // The width in ticks of the finest scale kept (1 unless the budget let finer ones go).
    int64_t finestBucketTicks() const { return int64_t(1) << (ScaleBits * m_finest); }
    size_t memoryBytes() const;

private:
    struct Entry {
        uint32_t offset; // bucket index minus its block's base
        uint8_t enter, leave, changed;
    };
    struct Block {
        static constexpr size_t Capacity = 1024;
        uint64_t base = 0;
        uint32_t count = 0;
        std::array<Entry, Capacity> entries;
    };
    struct Open {
        uint64_t bucket = 0;
        uint8_t enter = 0, leave = 0, changed = 0;
        bool valid = false;
    };
    struct Scale {
        std::vector<std::unique_ptr<Block>> blocks;
        Open open;
        size_t entries() const;
    };
    static constexpr int MaxScales = 22; // 2^(3 * 21) ticks: a bucket wider than any 64-bit span

    void begin(int64_t time);
    void applyMoment();
    void add(int scale, uint64_t bucket, uint8_t enter, uint8_t leave, uint8_t changed);
    void close(int scale);
    void store(int scale, const Open &entry);
    void keepWithinBudget();
    uint64_t bucketOf(int64_t time, int scale) const;
    // The scale a view of `ticksPerColumn` reads.
    int scaleFor(double ticksPerColumn) const;

    int m_laneCount = 0;
    std::vector<uint8_t> m_lanesOfChannel; // per channel, the lane bits it draws
    uint8_t m_releasedHigh = 0;
    size_t m_budget;

    bool m_begun = false;
    bool m_finished = false;
    int64_t m_origin = 0, m_end = 0;
    uint8_t m_first = 0; // the levels the first moment left
    uint8_t m_levels = 0; // after the last moment applied
    uint8_t m_pendingLevels = 0;
    int64_t m_pendingTime = 0;
    uint8_t m_known = 0;

    std::array<Scale, MaxScales> m_scales;
    int m_scaleCount = 1; // scales that have had an entry, finest first
    int m_finest = 0; // the finest scale still stored
    size_t m_bytes = 0; // of the blocks stored
};
