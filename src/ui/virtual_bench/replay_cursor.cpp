// Moving the replay's time cursor: to a time, to a write, from one write to the next, to either end.
#include "ui/virtual_bench/replay_cursor.h"

#include "core/replay/replay_timeline.h"

#include <algorithm>

// Keeps a time and a one-based write position in step over a borrowed timeline. Steps, jumps and
// set times all end in moveTo, which emits moved() only on a real change; reset fills the fields
// itself and emits regardless, since a new timeline may leave the same numbers.
void ReplayCursor::reset(const ReplayTimeline *timeline, int64_t first, int64_t end)
{
    m_timeline = timeline;
    m_first = first;
    m_end = std::max(first, end);
    m_time = m_first;
    m_on = m_timeline ? m_timeline->writesUpTo(m_first) : 0;
    m_onWrite = false;
    emit moved();
}

void ReplayCursor::moveTo(int64_t time, size_t on, bool onWrite)
{
    if (time == m_time && on == m_on && onWrite == m_onWrite)
        return;
    m_time = time;
    m_on = on;
    m_onWrite = onWrite;
    emit moved();
}

void ReplayCursor::setTime(int64_t time)
{
    time = std::clamp(time, m_first, m_end);
    moveTo(time, m_timeline ? m_timeline->writesUpTo(time) : 0, false);
}

void ReplayCursor::toWrite(size_t index)
{
    if (!m_timeline || m_timeline->writes().empty())
        return;
    // An index past the end lands on the last write.
    index = std::min(index, m_timeline->writes().size() - 1);
    moveTo(std::clamp(m_timeline->writes()[index].time, m_first, m_end), index + 1, true);
}

bool ReplayCursor::next()
{
    if (!m_timeline || m_on >= m_timeline->writes().size())
        return false;
    toWrite(m_on);
    return true;
}

bool ReplayCursor::previous()
{
    if (!m_timeline || m_on == 0)
        return false;
    // With writes at 10, 20 and 30 and the cursor set to 25, m_on is 2, so this goes back to the
    // write at 20; the next call takes the one at 10, then the start.
    if (!m_onWrite && m_time > m_timeline->writes()[m_on - 1].time)
        toWrite(m_on - 1);
    else if (m_on >= 2)
        toWrite(m_on - 2);
    else
        moveTo(m_first, 0, false);
    return true;
}

void ReplayCursor::home() { moveTo(m_first, 0, false); }

void ReplayCursor::end() { moveTo(m_end, m_timeline ? m_timeline->writes().size() : 0, false); }

std::optional<size_t> ReplayCursor::write() const
{
    if (m_on == 0)
        return std::nullopt;
    return m_on - 1;
}

// Counted from the time, not m_on, which is lower when more writes share the moment.
size_t ReplayCursor::writesTaken() const { return m_timeline ? m_timeline->writesUpTo(m_time) : 0; }
