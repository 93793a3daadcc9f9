// The write path: runs held inside a burst and handed to the backend whole, taps, notices, and the lanes the chooser's backends come and go in.
#include "core/ports/port_access.h"

#include <algorithm>

PortAccess::PortAccess(PortChooser &chooser) : m_chooser(chooser) { m_chooser.setSwitch(this); }

PortAccess::~PortAccess() { m_chooser.setSwitch(nullptr); }

PortAccess::Lane &PortAccess::slotFor(int32_t base)
{
    for (Lane &lane : m_lanes)
        if (lane.base == base)
            return lane;
    for (Lane &lane : m_lanes)
        if (lane.base == NoBase || !lane.backend) {
            lane = Lane{};
            lane.base = base;
            return lane;
        }
    // As many addresses as lanes: the chooser has let go of one of them (leaving()), so its lane
    // has no backend and was taken above; this is never reached.
    Lane &last = m_lanes.back();
    last = Lane{};
    last.base = base;
    return last;
}

void PortAccess::leaving(int32_t base)
{
    // Held writes go to the backend that served when they were made.
    if (m_runSize)
        passRun();
    for (Lane &lane : m_lanes)
        if (lane.base == base)
            lane.backend = nullptr;
}

void PortAccess::arrived(int32_t base, PortBackend &backend, bool newChoice)
{
    Lane &lane = slotFor(base);
    lane.backend = &backend;
    if (newChoice)
        lane.lastBlink = -1;
    // What a backend has to tell from before it came (its factory keeps it for the whole run) has
    // been told.
    lane.noticesTold = backend.noticeCount();
    // A new backend inside open bursts begins them too, so its marks pair up.
    for (int depth = 0; depth < lane.burstDepth; ++depth)
        backend.beginBurst(depth);
    // What of a new choice does not serve is told at once, as a failure is (by the chooser).
    if (const PortChoice *choice = m_chooser.choice(base);
        newChoice && backend.partlyFailed() && choice && !choice->fault.failed() && !choice->notice.failed())
        tellNotices(lane);
}

int PortAccess::lastBlink(int32_t base) const
{
    for (const Lane &lane : m_lanes)
        if (lane.base == base && lane.backend)
            return lane.lastBlink;
    return -1;
}

void PortAccess::addTap(PortTap *tap)
{
    // A tap sees the writes made after it came, all of them: none held before, each one as it is
    // made if it needs to.
    if (m_runSize)
        passRun();
    if (std::find(m_taps.begin(), m_taps.end(), tap) == m_taps.end())
        m_taps.push_back(tap);
    if (tap->needsEachWrite())
        m_heldBase = NoBase;
}

void PortAccess::removeTap(PortTap *tap)
{
    if (m_runSize)
        passRun();
    std::erase(m_taps, tap);
}

void PortAccess::writeNow(int32_t base, uint8_t value)
{
    if (m_runSize)
        passRun();
    Lane &lane = laneFor(base);
    PortBackend &backend = *lane.backend;
    backend.writeData(value);
    if (!backend.healthy())
        m_chooser.replaceLost(base);
    else if (backend.noticeCount() != lane.noticesTold)
        tellNotices(lane);
    for (PortTap *tap : m_taps)
        tap->portWritten(base, {&value, 1});
}

void PortAccess::passRun()
{
    // Emptied first: whatever runs from here (a failure listener, a new backend's choice) finds
    // nothing held.
    const std::span<const uint8_t> run(m_run.data(), m_runSize);
    m_runSize = 0;
    if (run.empty())
        return;
    const int32_t base = m_heldBase;
    PortBackend &backend = *laneFor(base).backend;
    backend.writeRun(run);
    // A backend lost inside the run has dropped the rest of it; the next run goes to the
    // simulated port.
    if (!backend.healthy())
        m_chooser.replaceLost(base);
    for (PortTap *tap : m_taps)
        tap->portWritten(base, run);
}

bool PortAccess::anyTapNeedsEachWrite() const
{
    return std::any_of(m_taps.begin(), m_taps.end(), [](const PortTap *tap) { return tap->needsEachWrite(); });
}

int PortAccess::addNoticeListener(std::function<void(const PortChoice &)> listener)
{
    m_noticeListeners.emplace_back(m_nextListenerId, std::move(listener));
    return m_nextListenerId++;
}

void PortAccess::removeNoticeListener(int id)
{
    std::erase_if(m_noticeListeners, [id](const auto &l) { return l.first == id; });
}

void PortAccess::tellNotices(Lane &lane)
{
    lane.noticesTold = lane.backend->noticeCount();
    const PortChoice *choice = m_chooser.choice(lane.base);
    if (!choice)
        return;
    // A copy: a listener may add or remove listeners.
    const auto listeners = m_noticeListeners;
    for (const auto &[id, listener] : listeners)
        listener(*choice);
}
