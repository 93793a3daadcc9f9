// A trace line's strokes and bands from its columns.
#include "ui/virtual_bench/trace_lanes.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <QVector>

// A lane is drawn in one walk over the columns, which gathers strokes and bands first and paints
// each kind in one call. A footer is broken greedily, word by word, and its lines are shortened
// only at the end.
void drawTraceLane(QPainter &p, const std::vector<TraceColumn> &columns, uint8_t bit, double left, double high,
                   double low, const QColor &colour)
{
    if (columns.empty())
        return;
    QVector<QLineF> strokes;
    QVector<QRectF> bands;
    auto yOf = [&](bool level) { return level ? high : low; };
    bool now = columns.front().enter & bit;
    double from = left; // where the current level began
    for (size_t x = 0; x < columns.size();) {
        if (!(columns[x].changed & bit)) {
            ++x;
            continue;
        }
        size_t end = x + 1;
        while (end < columns.size() && (columns[end].changed & bit))
            ++end;
        // Changes sit at a column's middle. With left 64 and columns 3 to 5 changing, the level's
        // stroke ends at 67.5, the band covers 67 to 70 and the next stroke starts at 69.5.
        const double at = left + double(x) + 0.5;
        strokes << QLineF(from, yOf(now), at, yOf(now));
        if (end - x == 1)
            strokes << QLineF(at, high, at, low);
        else
            bands << QRectF(left + double(x), high, double(end - x), low - high);
        now = columns[end - 1].leave & bit;
        from = left + double(end - 1) + 0.5;
        x = end;
    }
    // The last level runs to the right edge; without changes this is the only stroke.
    strokes << QLineF(from, yOf(now), left + double(columns.size()), yOf(now));
    QPen pen(colour, 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(strokes);
    if (!bands.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRects(bands);
        p.setBrush(Qt::NoBrush);
    }
}

QStringList footerLines(const QFontMetrics &fm, const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // An empty line takes its word however wide, so no blank line comes before it.
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // (Short of the width: the advance is rounded, and shortening measures it exactly.)
        if (line.isEmpty() || fm.horizontalAdvance(longer) < width) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    // Text without words still gives one empty line, so the list is never empty.
    lines << line;
    for (QString &l : lines)
        l = fm.elidedText(l, Qt::ElideRight, width);
    return lines;
}
