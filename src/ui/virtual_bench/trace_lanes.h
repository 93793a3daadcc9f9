// What the command trace and the replay trace draw alike: their colours, a line from its per-pixel-column summary, the wheel's zoom and scroll.
#pragma once

#include "core/capture/trace_summary.h"

#include <QColor>
#include <QStringList>
#include <QWheelEvent>

#include <cmath>

#include <cstdint>
#include <vector>

class QFontMetrics;
class QPainter;

namespace TraceColours
{
inline const QColor Background(16, 20, 24);
inline const QColor Spi(90, 200, 255);
inline const QColor I2c(255, 200, 80);
inline const QColor Blink(255, 90, 90);
inline const QColor Grid(50, 58, 66);
inline const QColor Text(210, 214, 220);
} // namespace TraceColours

// The line `bit` of `columns` (column c at x = left + c): its level as a stroke at `high` or
// `low`, a vertical stroke where it changes within one column, and a solid band over neighbouring
// columns that all change (as an analyser shows edges closer than it can draw). Costs the columns.
void drawTraceLane(QPainter &p, const std::vector<TraceColumn> &columns, uint8_t bit, double left, double high,
                   double low, const QColor &colour);

// A trace's footer in lines of at most `width` pixels, broken at its spaces (a no-break space
// keeps a number with its unit); only a word wider than a whole line is shortened at its end.
QStringList footerLines(const QFontMetrics &fm, const QString &text, int width);

// The wheel over a trace whose plot is `plotWidth` wide and starts `plotLeft` pixels in: a notch
// zooms by 1.25 at the pointer; with Shift, or sideways, it scrolls an eighth of the plot.
template <class Viewport>
void wheelTrace(Viewport &viewport, const QWheelEvent &event, double plotLeft, double plotWidth)
{
    const QPoint delta = event.angleDelta();
    if ((event.modifiers() & Qt::ShiftModifier) || delta.x() != 0) {
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        viewport.scrollBy(-steps / 120.0 * plotWidth / 8);
    } else if (delta.y() != 0) {
        viewport.zoomAt(event.position().x() - plotLeft, std::pow(1.25, delta.y() / 120.0));
    }
}
