// Which stretch of a capture's time the replay trace shows and where: zoom and scroll math over ticks.
#pragma once

#include <cstdint>

// Tick t lies at x = (t - firstTick()) * pixelsPerTick(). The zoom never shows less than the whole
// capture would fill nor more than MaxPixelsPerBucket pixels for one bucket of the finest detail
// the capture's summary holds; the scroll keeps the view on the capture.
class ReplayViewport
{
public:
    static constexpr double MaxPixelsPerBucket = 64.0;

    // A capture from `first` to `end` (its ticks) in a view `width` pixels wide: all of it.
    // `finestTicks`: the width of the finest detail there is to see.
    void fit(int64_t first, int64_t end, double width, int64_t finestTicks = 1);
    // Zooms by `factor` keeping the tick under `x` where it is.
    void zoomAt(double x, double factor);
    void scrollBy(double pixels);
    // Scrolls the least that brings `tick` into view, a margin of `margin` pixels from either edge.
    void keepInView(double tick, double margin);
    void setWidth(double width);

    double xOf(double tick) const { return (tick - m_first) * m_pixelsPerTick; }
    double tickAt(double x) const { return m_first + x / m_pixelsPerTick; }
    double pixelsPerTick() const { return m_pixelsPerTick; }
    double ticksPerPixel() const { return 1.0 / m_pixelsPerTick; }
    double firstTick() const { return m_first; }
    double lastTick() const { return tickAt(m_width); }
    double width() const { return m_width; }
    // Whether the whole capture is in view.
    bool showsAll() const;

private:
    double minZoom() const;
    double maxZoom() const;
    void clamp();

    double m_begin = 0, m_end = 1; // the capture
    double m_width = 1;
    double m_finest = 1;
    double m_pixelsPerTick = 1;
    double m_first = 0;
};
