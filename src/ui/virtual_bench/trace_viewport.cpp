// Zoom, scroll and visible range of the trace view.
#include "ui/virtual_bench/trace_viewport.h"

#include <algorithm>
#include <cmath>

// Maps write indexes to pixels through a scale and a fractional first index. Zooming, scrolling
// and resizing change these and then call clamp(), which limits the scale before the scroll
// because the visible span depends on it.
double TraceViewport::minZoom() const
{
    return std::min(MaxPixelsPerWrite, m_width / double(std::max<size_t>(m_count, 1)));
}

void TraceViewport::clamp()
{
    m_pixelsPerWrite = std::clamp(m_pixelsPerWrite, minZoom(), MaxPixelsPerWrite);
    const double visible = m_width / m_pixelsPerWrite;
    m_first = std::clamp(m_first, 0.0, std::max(0.0, double(m_count) - visible));
}

void TraceViewport::fit(size_t count, double width)
{
    m_count = count;
    m_width = std::max(width, 1.0);
    m_pixelsPerWrite = minZoom();
    m_first = 0;
}

void TraceViewport::setWidth(double width)
{
    // Must be tested before m_width changes, because minZoom() depends on it; a fitted view then
    // stays fitted.
    const bool fitted = m_pixelsPerWrite <= minZoom();
    m_width = std::max(width, 1.0);
    if (fitted)
        m_pixelsPerWrite = minZoom();
    clamp();
}

void TraceViewport::zoomAt(double x, double factor)
{
    const double anchor = indexAt(x);
    m_pixelsPerWrite *= factor;
    // Limited before m_first is derived, so the anchor is placed with the scale really applied.
    m_pixelsPerWrite = std::clamp(m_pixelsPerWrite, minZoom(), MaxPixelsPerWrite);
    m_first = anchor - x / m_pixelsPerWrite;
    clamp();
}

void TraceViewport::scrollBy(double pixels)
{
    m_first += pixels / m_pixelsPerWrite;
    clamp();
}

size_t TraceViewport::firstVisible() const { return std::min(m_count, size_t(std::max(0.0, std::floor(m_first)))); }

size_t TraceViewport::lastVisible() const
{
    return std::min(m_count, size_t(std::max(0.0, std::ceil(indexAt(m_width)))));
}
