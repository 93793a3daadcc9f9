// Drawing the wires and labels of the last command; wheel zoom and scroll.
#include "ui/virtual_bench/trace_view.h"

#include "ui/virtual_bench/trace_lanes.h"

#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <QWheelEvent>

#include <cmath>
#include <string>

namespace
{
using namespace TraceColours;
constexpr int kLabelRows = 2;
constexpr int kFooter = 16;
} // namespace

TraceView::TraceView(QWidget *parent) : QWidget(parent)
{
    setObjectName("traceView");
    // Every lane and the footer stay readable: the displays above give way instead.
    setMinimumHeight(sizeHint().height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Mouse wheel: zoom at the pointer. Shift + wheel: scroll."));
}

QSize TraceView::sizeHint() const { return {720, 4 + (Lanes + kLabelRows) * LaneHeight + kFooter + 4}; }

namespace
{
// "Last command: 35 writes, showing 0–34.": the footer of a command of `count` writes, `overflow`
// of them not kept, the writes from `first` to `last` in view.
QString commandFooter(size_t count, uint64_t overflow, size_t first, size_t last)
{
    if (count == 0)
        return QStringLiteral("No port write yet.");
    QString text = QStringLiteral("Last command: %1 writes").arg(count);
    if (overflow)
        text += QStringLiteral(" (and %1 more not kept)").arg(overflow);
    return text + QStringLiteral(", showing %1–%2.").arg(first).arg(last);
}

// The footer the height is made for: its numbers as wide as a command's of up to five digits,
// or as this one's where it has more.
QString widestFooter(size_t count, uint64_t overflow)
{
    const size_t widest = std::stoull(std::string(QString::number(std::max<size_t>(count, 99'999)).size(), '9'));
    return commandFooter(widest, overflow ? widest : 0, widest, widest);
}
} // namespace

int TraceView::heightForWidth(int width) const
{
    // The lines the widest footer of a command of this size takes: the height does not change
    // from one command to the next.
    const QStringList lines = footerLines(fontMetrics(), widestFooter(writeCount(), m_overflow), width - 8);
    return sizeHint().height() + int(lines.size() - 1) * kFooter;
}

QStringList TraceView::footerShown() const
{
    const size_t last = m_viewport.lastVisible();
    return footerLines(fontMetrics(),
                       commandFooter(writeCount(), m_overflow, m_viewport.firstVisible(), last ? last - 1 : 0),
                       width() - 8);
}

void TraceView::setCommand(const uint8_t *values, size_t count, uint8_t before, uint64_t overflow, bool blinkHigh,
                           const LineMasks &masks)
{
    const QString widestBefore = widestFooter(writeCount(), m_overflow);
    m_summary.setCommand(values, count, before, masks);
    m_overflow = overflow;
    // A command of more digits than the footer has had room for may need another line.
    if (widestFooter(count, overflow) != widestBefore)
        updateGeometry();
    m_blinkHigh = blinkHigh;
    m_viewport.fit(count, plotWidth());
    m_summaryStale = true;
    update();
}

void TraceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_viewport.setWidth(plotWidth());
    m_summaryStale = true;
}

void TraceView::wheelEvent(QWheelEvent *event)
{
    wheelTrace(m_viewport, *event, NameWidth, plotWidth());
    m_summaryStale = true;
    update();
    event->accept();
}

void TraceView::paintEvent(QPaintEvent *)
{
    if (m_summaryStale) {
        m_summary.summarise(m_viewport.firstWrite(), m_viewport.pixelsPerWrite(), int(plotWidth()));
        m_summaryStale = false;
    }
    QPainter p(this);
    p.fillRect(rect(), Background);
    p.setFont(font());
    const int top = 4;
    const double left = NameWidth;
    const std::vector<TraceColumn> &columns = m_summary.columns();

    // Each lane from its columns (drawTraceLane); BLINK, which a command does not drive, at its level.
    for (int lane = 0; lane < Lanes; ++lane) {
        const double y0 = top + lane * LaneHeight;
        p.setPen(Grid);
        p.drawLine(QPointF(0, y0 + LaneHeight - 1), QPointF(width(), y0 + LaneHeight - 1));
        p.setPen(Text);
        p.drawText(QRectF(4, y0, NameWidth - 6, LaneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   PortWiring::Lines[lane].name);
        if (columns.empty())
            continue;
        const QColor colour = lane < 3 ? Spi : lane < 5 ? I2c : Blink;
        const double hi = y0 + 3, lo = y0 + LaneHeight - 4;
        if (lane == PortWiring::BlinkLine) {
            QPen pen(colour, 0);
            pen.setCosmetic(true);
            p.setPen(pen);
            const double y = m_blinkHigh ? hi : lo;
            p.drawLine(QLineF(left, y, left + double(columns.size()), y));
        } else {
            drawTraceLane(p, columns, uint8_t(1u << lane), left, hi, lo,
                          colour); // a lane per line, in the level bit order
        }
    }

    // Decoded items: SPI words in the first row, I2C parts in the second; where they are too
    // narrow to tell apart, a run of them is one box without text.
    const QFontMetrics fm(font());
    const std::vector<TraceLabel> &labels = m_summary.labels();
    for (const TraceBox &b : m_summary.boxes()) {
        const int row = b.lane == TraceLabel::Spi ? 0 : 1;
        const double y0 = top + (Lanes + row) * LaneHeight + 1;
        const QRectF box(left + b.x0, y0, std::max(2.0, b.x1 - b.x0 - 1), LaneHeight - 3);
        const QColor colour = b.lane == TraceLabel::Spi ? Spi : I2c;
        p.setPen(colour);
        QColor fill = colour;
        fill.setAlpha(b.count > 1 ? 90 : 40);
        p.setBrush(fill);
        p.drawRect(box);
        if (b.count > 1)
            continue;
        QString text = QString::fromStdString(labels[b.label].text);
        // Narrow items keep the logic analysers' one-letter marks.
        if (fm.horizontalAdvance(text) > box.width() - 2 && text.size() <= 5)
            text = text == "STOP" ? QStringLiteral("P") : text.left(1);
        if (fm.horizontalAdvance(text.left(1)) <= box.width() - 1) {
            p.setPen(Text);
            p.drawText(box, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, int(box.width()) - 1));
        }
    }
    p.setBrush(Qt::NoBrush);

    // The footer on one line, or where the view is narrow on two (heightForWidth gives it room).
    p.setPen(Text);
    const QStringList footer = footerShown();
    for (qsizetype i = 0; i < footer.size(); ++i)
        p.drawText(QRectF(4, top + (Lanes + kLabelRows) * LaneHeight + double(i) * kFooter, width() - 8, kFooter),
                   Qt::AlignVCenter | Qt::AlignLeft, footer[i]);
}
