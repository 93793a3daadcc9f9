// Drawing the wires and labels of the last command; wheel zoom and scroll.
#include "ui/virtual_bench/trace_view.h"

#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <cmath>

namespace
{
const QColor kBackground(16, 20, 24);
const QColor kSpiColour(90, 200, 255);
const QColor kI2cColour(255, 200, 80);
const QColor kBlinkColour(255, 90, 90);
const QColor kGrid(50, 58, 66);
const QColor kText(210, 214, 220);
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

void TraceView::setCommand(const uint8_t *values, size_t count, uint8_t before, uint64_t overflow, bool blinkHigh,
                           const LineMasks &masks)
{
    m_values.assign(values, values + count);
    m_before = before;
    m_overflow = overflow;
    m_blinkHigh = blinkHigh;
    m_table = wireTable(masks);
    m_labels = annotateCommand(values, count, before, masks);
    m_viewport.fit(count, plotWidth());
    update();
}

bool TraceView::level(int lane, size_t index) const
{
    if (lane == PortWiring::BlinkLine)
        return m_blinkHigh;
    const uint8_t value = index < m_values.size() ? m_values[index] : m_before;
    return m_table[value] & (1u << lane); // a lane per line, in the level bit order
}

void TraceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_viewport.setWidth(plotWidth());
}

void TraceView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const double x = event->position().x() - NameWidth;
    if ((event->modifiers() & Qt::ShiftModifier) || delta.x() != 0) {
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        m_viewport.scrollBy(-steps / 120.0 * plotWidth() / 8);
    } else if (delta.y() != 0) {
        m_viewport.zoomAt(x, std::pow(1.25, delta.y() / 120.0));
    }
    update();
    event->accept();
}

void TraceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setFont(font());
    const int top = 4;
    const double left = NameWidth;
    const size_t first = m_viewport.firstVisible();
    const size_t last = m_viewport.lastVisible();

    for (int lane = 0; lane < Lanes; ++lane) {
        const double y0 = top + lane * LaneHeight;
        p.setPen(kGrid);
        p.drawLine(QPointF(0, y0 + LaneHeight - 1), QPointF(width(), y0 + LaneHeight - 1));
        p.setPen(kText);
        p.drawText(QRectF(4, y0, NameWidth - 6, LaneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   PortWiring::Lines[lane].name);
        const QColor colour = lane < 3 ? kSpiColour : lane < 5 ? kI2cColour : kBlinkColour;
        p.setPen(QPen(colour, 1.2));
        const double hi = y0 + 3, lo = y0 + LaneHeight - 4;
        auto yOf = [&](bool high) { return high ? hi : lo; };
        // Level before the first visible write, then a corner at every change.
        bool now = level(lane, first == 0 ? SIZE_MAX : first - 1);
        QPolygonF line;
        line << QPointF(left + std::max(0.0, m_viewport.xOf(double(first))), yOf(now));
        for (size_t i = first; i < last; ++i) {
            const bool next = level(lane, i);
            if (next == now)
                continue;
            const double x = left + std::max(0.0, m_viewport.xOf(double(i)));
            line << QPointF(x, yOf(now)) << QPointF(x, yOf(next));
            now = next;
        }
        line << QPointF(left + std::min(plotWidth(), m_viewport.xOf(double(last))), yOf(now));
        p.drawPolyline(line);
    }

    // Decoded items: SPI words in the first row, I2C parts in the second.
    const QFontMetrics fm(font());
    for (const TraceLabel &l : m_labels) {
        if (l.last < first || l.first >= last)
            continue;
        const int row = l.lane == TraceLabel::Spi ? 0 : 1;
        const double y0 = top + (Lanes + row) * LaneHeight + 1;
        const double x0 = left + std::max(0.0, m_viewport.xOf(double(l.first)));
        const double x1 = left + std::min(plotWidth(), m_viewport.xOf(double(l.last + 1)));
        const QRectF box(x0, y0, std::max(2.0, x1 - x0 - 1), LaneHeight - 3);
        const QColor colour = l.lane == TraceLabel::Spi ? kSpiColour : kI2cColour;
        p.setPen(colour);
        QColor fill = colour;
        fill.setAlpha(40);
        p.setBrush(fill);
        p.drawRect(box);
        QString text = QString::fromStdString(l.text);
        // Narrow items keep the logic analysers' one-letter marks.
        if (fm.horizontalAdvance(text) > box.width() - 2 && text.size() <= 5)
            text = text == "STOP" ? QStringLiteral("P") : text.left(1);
        if (fm.horizontalAdvance(text.left(1)) <= box.width() - 1) {
            p.setPen(kText);
            p.drawText(box, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, int(box.width()) - 1));
        }
    }
    p.setBrush(Qt::NoBrush);

    p.setPen(kText);
    QString footer = m_values.empty() ? QStringLiteral("No port write yet.")
                                      : QStringLiteral("Last command: %1 writes").arg(m_values.size());
    if (m_overflow)
        footer += QStringLiteral(" (and %1 more not kept)").arg(m_overflow);
    if (!m_values.empty())
        footer += QStringLiteral(", showing %1–%2").arg(first).arg(last ? last - 1 : 0);
    // A narrow view shortens the line rather than cutting it off.
    p.drawText(QRectF(4, top + (Lanes + kLabelRows) * LaneHeight, width() - 8, kFooter),
               Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(footer, Qt::ElideRight, width() - 8));
}
