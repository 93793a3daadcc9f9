// Which writes of a trace are in view and where: zoom and scroll math of the trace view.
#pragma once

#include <cstddef>

// Write index i spans x from xOf(i) to xOf(i + 1). The zoom never shows less than the whole
// command would fill nor more than MaxPixelsPerWrite per write; the scroll keeps the view on the
// command.
class TraceViewport
{
public:
    static constexpr double MaxPixelsPerWrite = 48.0;

    // A new command of `count` writes in a view `width` pixels wide: all of it, left-aligned.
    void fit(size_t count, double width);
    // Zooms by `factor` keeping the write under `x` where it is.
    void zoomAt(double x, double factor);
    void scrollBy(double pixels);
    // New width (the widget was resized).
    void setWidth(double width);

    double xOf(double index) const { return (index - m_first) * m_pixelsPerWrite; }
    double indexAt(double x) const { return m_first + x / m_pixelsPerWrite; }
    double pixelsPerWrite() const { return m_pixelsPerWrite; }
    double firstWrite() const { return m_first; }
    // Index range that touches the view: [firstVisible, lastVisible).
    size_t firstVisible() const;
    size_t lastVisible() const;

private:
    double minZoom() const;
    void clamp();

    size_t m_count = 0;
    double m_width = 1;
    double m_pixelsPerWrite = 1;
    double m_first = 0;
};
