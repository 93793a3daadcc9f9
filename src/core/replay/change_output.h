// What a text capture reader gives out: a change only where a channel's level moves, into the caller's span while it has room and kept for the next read beyond it, with x and z counted.
#pragma once

#include "core/replay/capture_stream.h"

#include <cstdint>
#include <span>
#include <vector>

// The VCD and CSV readers find several changes at once (a vector's bits, a row's columns), more
// than a caller's span may take: those beyond it wait here for the next read().
class ChangeOutput
{
public:
    // `channels` channels, no level known yet.
    void reset(size_t channels) { m_levels.assign(channels, NoLevel); }
    // Each channel's level last given out (none yet: a value no level has).
    const std::vector<Level> &levels() const { return m_levels; }

    // The start of a read: the changes kept from the last one into `out`; returns how many.
    size_t giveKept(std::span<LevelChange> out)
    {
        size_t n = 0;
        while (m_keptAt < m_kept.size() && n < out.size())
            out[n++] = m_kept[m_keptAt++];
        if (m_keptAt == m_kept.size()) {
            m_kept.clear();
            m_keptAt = 0;
        }
        return n;
    }
    // `channel` at `level` from `time` on, unless that is its level already: into out[n++] while
    // `out` has room, else kept.
    void give(int64_t time, uint32_t channel, Level level, size_t &n, std::span<LevelChange> out)
    {
        if (m_levels[channel] == level)
            return;
        m_levels[channel] = level;
        if (level == Level::Unknown)
            ++m_unknown;
        else if (level == Level::Released)
            ++m_released;
        const LevelChange change{time, channel, level};
        if (n < out.size())
            out[n++] = change;
        else
            m_kept.push_back(change);
    }

    uint64_t unknownCount() const { return m_unknown; }
    uint64_t releasedCount() const { return m_released; }

private:
    static constexpr Level NoLevel = Level(uint8_t(Level::Released) + 1);

    std::vector<Level> m_levels;
    std::vector<LevelChange> m_kept;
    size_t m_keptAt = 0;
    uint64_t m_unknown = 0, m_released = 0;
};
