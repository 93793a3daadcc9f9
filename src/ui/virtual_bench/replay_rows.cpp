// Finding the replay list's rows in its writes and faults.
#include "ui/virtual_bench/replay_rows.h"

#include "core/replay/replay_timeline.h"

#include <algorithm>

namespace
{
// Faults strictly before `time`.
size_t faultsBefore(const ReplayTimeline &t, int64_t time)
{
    // Stops at the first fault at or after `time`, so a fault at a write's own time is not counted
    // and keeps its place below that write.
    return size_t(std::lower_bound(t.faults().begin(), t.faults().end(), time,
                                   [](const ReplayFault &f, int64_t at) { return f.time < at; })
                  - t.faults().begin());
}
} // namespace

void ReplayRows::reset(const ReplayTimeline *timeline, bool faultsOnly)
{
    m_timeline = timeline;
    m_faultsOnly = faultsOnly;
}

size_t ReplayRows::count() const
{
    if (!m_timeline)
        return 0;
    return m_timeline->faults().size() + (m_faultsOnly ? 0 : m_timeline->writes().size());
}

size_t ReplayRows::rowOfFault(size_t fault) const
{
    if (m_faultsOnly || !m_timeline)
        return fault;
    // The writes counted include those at the fault's own time. With writes at 10, 20, 20, 30 and
    // a fault at 20, fault 0 gets row 0 + 3 = 3.
    return fault + m_timeline->writesUpTo(m_timeline->faults()[fault].time);
}

size_t ReplayRows::rowOfWrite(size_t write) const
{
    return write + faultsBefore(*m_timeline, m_timeline->writes()[write].time);
}

ReplayRows::Row ReplayRows::at(size_t row) const
{
    if (m_faultsOnly)
        return {true, row};
    // The last fault whose row is at or before `row` (rows of faults rise with their index).
    const size_t faults = m_timeline->faults().size();
    size_t lo = 0, hi = faults; // faults [0, lo) are at or before the row
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (rowOfFault(mid) <= row)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && rowOfFault(lo - 1) == row)
        return {true, lo - 1};
    // Less the faults above it, a row number is a write's index. With writes at 10, 20, 20, 30 and
    // a fault at 20, row 4 ends with lo = 1 and gives write 3.
    return {false, row - lo};
}

size_t ReplayRows::rowAt(int64_t time, std::optional<size_t> write, bool onWrite) const
{
    if (!m_timeline)
        return 0;
    const size_t faultsUpTo = m_timeline->faultsUpTo(time);
    if (m_faultsOnly)
        return faultsUpTo ? faultsUpTo - 1 : count();
    if (write && onWrite)
        return rowOfWrite(*write);
    size_t best = count();
    if (write)
        best = rowOfWrite(*write);
    if (faultsUpTo) {
        const size_t fault = rowOfFault(faultsUpTo - 1);
        // count() stands for no row and is larger than a real one, so it has to be replaced here;
        // std::max alone would keep it.
        best = best == count() ? fault : std::max(best, fault);
    }
    return best;
}
