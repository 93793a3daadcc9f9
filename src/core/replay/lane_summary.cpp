// Summarising a capture's lines per bucket of time at every scale as it is read, and the columns of a view from the scale that suits it.
#include "core/replay/lane_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Turns time-ordered level changes into entries per bucket of time at several scales. feed()
// gathers the changes of one time into pending levels, applyMoment() makes a net change an entry
// in scale 0's open bucket, and close() stores a bucket that has ended and hands it to the next
// coarser scale. An open bucket is not among its scale's blocks until a later bucket or finish()
// closes it, so levelsAt() and columns() see every change only after finish(). Both search blocks
// sorted by bucket and fall back to the levels of the first moment.
size_t LaneSummary::Scale::entries() const
{
    size_t n = 0;
    for (const auto &b : blocks)
        n += b->count;
    return n;
}

// Lanes past the eighth are dropped. The table reaches up to the highest channel drawn, and a
// channel drawn twice sets two bits: channels {5, 2, 5} give six elements, with 0b101 at 5 and
// 0b010 at 2.
LaneSummary::LaneSummary(std::span<const uint32_t> laneChannels, uint8_t releasedHigh, size_t budgetBytes)
    : m_laneCount(int(std::min<size_t>(laneChannels.size(), MaxLanes))), m_budget(budgetBytes)
{
    uint32_t channels = 0;
    for (int lane = 0; lane < m_laneCount; ++lane)
        channels = std::max(channels, laneChannels[size_t(lane)] + 1);
    m_lanesOfChannel.assign(channels, 0);
    for (int lane = 0; lane < m_laneCount; ++lane)
        m_lanesOfChannel[laneChannels[size_t(lane)]] |= uint8_t(1u << lane);
    // With eight lanes the shift gives 256 and the mask 0xFF. Bits of releasedHigh beyond the
    // lanes are cut off, else they would show up in the resting levels.
    const uint8_t lanes = uint8_t((1u << m_laneCount) - 1);
    m_releasedHigh = releasedHigh & lanes;
}

// Each scale shifts by three more bits: 1000 ticks after the origin is bucket 1000, then 125, then
// 15. A time before the origin would wrap to a huge bucket, so callers rule it out first.
uint64_t LaneSummary::bucketOf(int64_t time, int scale) const
{
    // Unsigned, so a span wider than the signed range still counts right.
    return (uint64_t(time) - uint64_t(m_origin)) >> (ScaleBits * scale);
}

void LaneSummary::begin(int64_t time)
{
    m_begun = true;
    m_origin = m_end = m_pendingTime = time;
    m_levels = m_pendingLevels = m_releasedHigh; // pulled-up lanes rest high
}

void LaneSummary::feed(std::span<const LevelChange> changes)
{
    if (m_finished)
        return;
    for (const LevelChange &c : changes) {
        if (!m_begun)
            begin(c.time);
        // A later time ends the moment being gathered, so it is applied before new levels mix in.
        // This comes before the channel test, so changes on channels not drawn also move the time
        // that finish() takes as the earliest end.
        if (c.time > m_pendingTime) {
            applyMoment();
            m_pendingTime = c.time;
        }
        const uint8_t lanes = c.channel < m_lanesOfChannel.size() ? m_lanesOfChannel[c.channel] : 0;
        if (!lanes)
            continue;
        switch (c.level) {
        case Level::Low:
            m_pendingLevels &= uint8_t(~lanes);
            m_known |= lanes;
            break;
        case Level::High:
            m_pendingLevels |= lanes;
            m_known |= lanes;
            break;
        // Only pulled-up lanes react: for lanes 0b011 with m_releasedHigh 0b001, lane 0 goes high,
        // while lane 1 keeps its level and does not become known.
        case Level::Released:
            m_pendingLevels |= uint8_t(lanes & m_releasedHigh);
            m_known |= uint8_t(lanes & m_releasedHigh);
            break;
        case Level::Unknown:
            break;
        }
    }
}

void LaneSummary::applyMoment()
{
    // Letting scale 0 go for the budget cannot make this true again, since m_pendingTime has moved
    // past m_origin by then.
    if (m_pendingTime == m_origin && m_scales[0].blocks.empty() && !m_scales[0].open.valid) {
        // The first moment gives the lanes their levels: no change.
        m_first = m_levels = m_pendingLevels;
        return;
    }
    if (m_pendingLevels == m_levels)
        return;
    add(0, bucketOf(m_pendingTime, 0), m_levels, m_pendingLevels, uint8_t(m_levels ^ m_pendingLevels));
    m_levels = m_pendingLevels;
}

// Applies the last moment, which no later change will push out, then closes the scales finest
// first. Closing one may open a bucket in the next, which the following turn closes; the other way
// round, buckets handed up would stay open and unstored.
void LaneSummary::finish(int64_t endTime)
{
    if (m_finished || !m_begun)
        return;
    applyMoment();
    m_end = std::max(endTime, m_pendingTime);
    // Each scale's last bucket is complete now; closing one hands it to the next coarser.
    for (int s = 0; s < MaxScales; ++s)
        close(s);
    m_finished = true;
}

// Buckets arrive in rising order, so only the open one can be merged into. It keeps the first
// enter, takes the last leave and unites the changes: a rise in bucket 8 and a fall in bucket 9
// give scale 1's bucket 1 equal enter and leave levels, yet the pulse stays visible in changed.
void LaneSummary::add(int scale, uint64_t bucket, uint8_t enter, uint8_t leave, uint8_t changed)
{
    Open &open = m_scales[size_t(scale)].open;
    if (open.valid && open.bucket == bucket) {
        open.leave = leave;
        open.changed |= changed;
        return;
    }
    close(scale);
    open = {bucket, enter, leave, changed, true};
    m_scaleCount = std::max(m_scaleCount, scale + 1);
}

void LaneSummary::close(int scale)
{
    Open &open = m_scales[size_t(scale)].open;
    if (!open.valid)
        return;
    const Open entry = open;
    open.valid = false;
    // A scale already let go is not stored but still passes its buckets up, as the coarser scales
    // are fed by it alone.
    if (scale >= m_finest)
        store(scale, entry);
    if (scale + 1 < MaxScales)
        add(scale + 1, entry.bucket >> ScaleBits, entry.enter, entry.leave, entry.changed);
}

void LaneSummary::store(int scale, const Open &e)
{
    std::vector<std::unique_ptr<Block>> &blocks = m_scales[size_t(scale)].blocks;
    // Offsets are 32 bits wide, so a bucket too far from the base starts a new block even if the
    // last one has room.
    if (blocks.empty() || blocks.back()->count == Block::Capacity
        || e.bucket - blocks.back()->base > std::numeric_limits<uint32_t>::max()) {
        blocks.push_back(std::make_unique<Block>());
        blocks.back()->base = e.bucket;
        m_bytes += sizeof(Block);
    }
    Block &b = *blocks.back();
    b.entries[b.count++] = {uint32_t(e.bucket - b.base), e.enter, e.leave, e.changed};
    // Must come last: it may free the very block just written to.
    keepWithinBudget();
}

// Drops whole scales, finest first, and only once the next coarser one has had an entry. A single
// remaining scale may therefore exceed the budget.
void LaneSummary::keepWithinBudget()
{
    // The finest scale holds the most; the coarsest is always kept.
    while (m_bytes > m_budget && m_finest + 1 < MaxScales && m_finest + 1 < m_scaleCount) {
        Scale &s = m_scales[size_t(m_finest)];
        m_bytes -= s.blocks.size() * sizeof(Block);
        s.blocks.clear();
        s.blocks.shrink_to_fit();
        ++m_finest;
    }
}

size_t LaneSummary::memoryBytes() const
{
    size_t pointers = 0;
    for (const Scale &s : m_scales)
        pointers += s.blocks.capacity() * sizeof(std::unique_ptr<Block>);
    return sizeof(*this) + m_bytes + pointers + m_lanesOfChannel.capacity();
}

// At 100 ticks a column, buckets of 8 and 64 fit and 512 do not, so scale 2 is read. If the finest
// scale kept is already wider than a column, it is returned all the same.
int LaneSummary::scaleFor(double ticksPerColumn) const
{
    int s = m_finest;
    while (s + 1 < m_scaleCount && std::ldexp(1.0, ScaleBits * (s + 1)) <= ticksPerColumn)
        ++s;
    return s;
}

namespace
{
// Where an entry is: a block and a place in it.
struct At {
    size_t block = 0, entry = 0;
};
} // namespace

uint8_t LaneSummary::levelsAt(int64_t time) const
{
    if (!m_begun || time <= m_origin)
        return m_first;
    const auto &blocks = m_scales[size_t(m_finest)].blocks;
    const uint64_t bucket = bucketOf(time, m_finest);
    // The last block that begins at or before the bucket, then the last entry in it at or before.
    auto block = std::upper_bound(blocks.begin(), blocks.end(), bucket,
                                  [](uint64_t b, const std::unique_ptr<Block> &k) { return b < k->base; });
    if (block == blocks.begin())
        return m_first;
    const Block &b = **(block - 1);
    const auto end = b.entries.begin() + b.count;
    const auto entry = std::upper_bound(b.entries.begin(), end, uint32_t(bucket - b.base),
                                        [](uint32_t o, const Entry &e) { return o < e.offset; });
    // An entry's leave levels hold until the next entry, so the nearest one before answers for
    // idle time too.
    return entry == b.entries.begin() ? m_first : (entry - 1)->leave;
}

void LaneSummary::columns(double first, double ticksPerColumn, int width, std::vector<TraceColumn> &out) const
{
    out.clear();
    if (!m_begun || width <= 0 || !(ticksPerColumn > 0) || !std::isfinite(first))
        return;
    // Relative to the first time, where a double is exact for far longer spans.
    const double from = std::max(0.0, first - double(m_origin));
    const double span = double(uint64_t(m_end) - uint64_t(m_origin));
    if (from > span)
        return;
    // The column holding the end counts as well: 100 ticks at 30 a column give floor(3.33) + 1 =
    // 4. The minimum is taken as a double because the quotient may not fit an int.
    const int count = int(std::min<double>(width, std::floor((span - from) / ticksPerColumn) + 1));
    const int scale = scaleFor(ticksPerColumn);
    const double bucketTicks = std::ldexp(1.0, ScaleBits * scale);
    const auto &blocks = m_scales[size_t(scale)].blocks;
    out.reserve(size_t(count));

    // The first entry whose bucket ends after the view begins, and the levels before it.
    const uint64_t firstBucket = uint64_t(from / bucketTicks);
    At at;
    uint8_t now = m_first;
    {
        auto block = std::upper_bound(blocks.begin(), blocks.end(), firstBucket,
                                      [](uint64_t b, const std::unique_ptr<Block> &k) { return b < k->base; });
        at.block = block == blocks.begin() ? 0 : size_t(block - blocks.begin()) - 1;
        if (at.block < blocks.size()) {
            const Block &b = *blocks[at.block];
            const uint32_t offset =
                firstBucket < b.base ? 0 : uint32_t(std::min<uint64_t>(firstBucket - b.base, UINT32_MAX));
            at.entry = size_t(std::lower_bound(b.entries.begin(), b.entries.begin() + b.count, offset,
                                               [](const Entry &e, uint32_t o) { return e.offset < o; })
                              - b.entries.begin());
            if (firstBucket < b.base)
                at.entry = 0;
            // The view starts with the levels left by the entry just before it, which may be the
            // last one of the previous block.
            if (at.entry > 0)
                now = b.entries[at.entry - 1].leave;
            else if (at.block > 0)
                now = blocks[at.block - 1]->entries[blocks[at.block - 1]->count - 1].leave;
            if (at.entry == b.count) {
                ++at.block;
                at.entry = 0;
            }
        }
    }

    const bool wide = bucketTicks > ticksPerColumn; // zoomed in past the finest scale kept
    for (; at.block < blocks.size(); ++at.block, at.entry = 0) {
        const Block &b = *blocks[at.block];
        for (; at.entry < b.count; ++at.entry) {
            const Entry &e = b.entries[at.entry];
            const double start = double(b.base + e.offset) * bucketTicks;
            const int c0 = int(std::max(0.0, std::floor((start - from) / ticksPerColumn)));
            if (c0 >= count) {
                at.block = blocks.size();
                break;
            }
            // A wide bucket fills every column it overlaps: with 8-tick buckets and 2-tick columns
            // from 0, the bucket starting at 8 covers columns 4 to 7.
            const int c1 =
                wide ? std::min(count - 1, int(std::ceil((start + bucketTicks - from) / ticksPerColumn)) - 1) : c0;
            // Columns skipped since the last entry had no change and hold its levels.
            while (int(out.size()) < c0)
                out.push_back({now, now, 0});
            if (int(out.size()) > c0) {
                // Another bucket already began this column.
                out.back().leave = e.leave;
                out.back().changed |= e.changed;
            } else {
                out.push_back({e.enter, e.leave, e.changed});
            }
            while (int(out.size()) <= c1)
                out.push_back({e.enter, e.leave, e.changed});
            now = e.leave;
        }
        if (at.block >= blocks.size())
            break;
    }
    while (int(out.size()) < count)
        out.push_back({now, now, 0});
}
