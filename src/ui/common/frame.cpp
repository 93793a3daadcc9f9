// Drawing a frame: an etched rectangle whose top line runs through the caption, broken by it.
#include "ui/common/frame.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace
{
constexpr int kCaptionLeft = 6; // where the gap in the top line begins
constexpr int kCaptionPad = 2; // blank on each side of the caption text within the gap
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
} // namespace

int Frame::topLineY(const QFontMetrics &metrics) { return metrics.height() / 2; }

QRect Frame::captionRect(const QFontMetrics &metrics, const QString &title, int frameWidth)
{
    if (title.isEmpty())
        return {};
    const int text = metrics.horizontalAdvance(QString(title).remove(QLatin1Char('&')));
    // A caption longer than the frame is cut at the frame's right edge.
    const int width = std::min(text + 2 * kCaptionPad, std::max(0, frameWidth - kCaptionLeft - 2));
    return {kCaptionLeft, 0, width, metrics.height()};
}

int Frame::topLineY() const { return topLineY(fontMetrics()); }

QRect Frame::captionRect() const { return captionRect(fontMetrics(), title(), width()); }

void Frame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int line = topLineY();
    const QRect caption = captionRect();
    // The etched line (a shadow line with a light one beside it), broken where the caption sits.
    p.save();
    if (!caption.isEmpty())
        p.setClipRegion(QRegion(rect()).subtracted(caption));
    qDrawShadeRect(&p, QRect(0, line, width(), height() - line), palette(), true, 1, 0);
    p.restore();
    if (caption.isEmpty())
        return;
    p.setClipRect(caption);
    style()->drawItemText(&p, caption.adjusted(kCaptionPad, 0, -kCaptionPad, 0), kCaptionFlags, palette(), isEnabled(),
                          title(), QPalette::WindowText);
}
