// Zoom, scroll and the stretch in view of the replay trace.
#include "ui/virtual_bench/replay_viewport.h"

#include <algorithm>
#include <cmath>

// The capture's ticks from its first to its end, the end's own included.
double ReplayViewport::minZoom() const { return m_width / (m_end - m_begin + 1); }

// Never below minZoom, since std::clamp needs its bounds in order. Ten ticks in 800 pixels already
// fill 80 pixels each, above the 64 allowed for a bucket of one tick.
double ReplayViewport::maxZoom() const { return std::max(minZoom(), MaxPixelsPerBucket / m_finest); }

void ReplayViewport::clamp()
{
    // The zoom is settled first because the scroll's limit depends on how many ticks are visible.
    m_pixelsPerTick = std::clamp(m_pixelsPerTick, minZoom(), maxZoom());
    const double visible = m_width / m_pixelsPerTick;
    m_first = std::clamp(m_first, m_begin, std::max(m_begin, m_end + 1 - visible));
}

void ReplayViewport::fit(int64_t first, int64_t end, double width, int64_t finestTicks)
{
    m_begin = double(first);
    m_end = double(std::max(end, first));
    m_width = std::max(width, 1.0);
    m_finest = double(std::max<int64_t>(finestTicks, 1));
    m_pixelsPerTick = minZoom();
    m_first = m_begin;
}

void ReplayViewport::setWidth(double width)
{
    // Read before the width changes, as minZoom depends on it; a view showing everything goes on
    // doing so.
    const bool fitted = m_pixelsPerTick <= minZoom();
    m_width = std::max(width, 1.0);
    if (fitted)
        m_pixelsPerTick = minZoom();
    clamp();
}

void ReplayViewport::zoomAt(double x, double factor)
{
    const double anchor = tickAt(x);
    m_pixelsPerTick = std::clamp(m_pixelsPerTick * factor, minZoom(), maxZoom());
    // From first tick 0 at 1 pixel a tick, doubling at x = 100 gives 100 - 100 / 2 = 50, so tick
    // 100 stays at x = 100.
    m_first = anchor - x / m_pixelsPerTick;
    clamp();
}

void ReplayViewport::scrollBy(double pixels)
{
    m_first += pixels / m_pixelsPerTick;
    clamp();
}

void ReplayViewport::keepInView(double tick, double margin)
{
    // Keeps the two margins from meeting in a narrow view.
    margin = std::min(margin, m_width / 4);
    const double x = xOf(tick);
    if (x < margin)
        scrollBy(x - margin);
    else if (x > m_width - margin)
        scrollBy(x - (m_width - margin));
}

bool ReplayViewport::showsAll() const { return m_pixelsPerTick <= minZoom() * (1 + 1e-9); }
