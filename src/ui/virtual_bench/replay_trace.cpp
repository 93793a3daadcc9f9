// Drawing the replay's lanes, marks and cursor; the cursor moved by mouse and keys, the view by the wheel.
#include "ui/virtual_bench/replay_trace.h"

#include "core/replay/capture_load.h"
#include "core/replay/replay_time.h"
#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/replay_cursor.h"
#include "ui/virtual_bench/trace_lanes.h"

#include <QKeyEvent>
#include <QLineF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{
using namespace TraceColours;
const QColor kWriteMark(150, 230, 150);
const QColor kFaultMark(255, 70, 70);
const QColor kCursor(255, 255, 255);
constexpr int kTop = 4;
constexpr int kFooter = 16;
constexpr int kShownLanesWhenEmpty = 3;
// Pixels kept between a cursor moved by keys or the list and the view's edges.
constexpr double kCursorMargin = 24;

QColor colourOf(Role r)
{
    // Roles outside the two buses share the one colour of the default branch.
    switch (r) {
    case Role::Clk:
    case Role::Din:
    case Role::Load:
        return Spi;
    case Role::Scl:
    case Role::Sda:
        return I2c;
    default:
        return Blink;
    }
}

// "1,203".
QString grouped(qulonglong n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

// The number of `times` before each of the view's column boundaries, as a mark per column.
template <class Items>
void markColumns(const Items &items, double first, double ticksPerColumn, std::vector<uint8_t> &marks)
{
    const size_t n = marks.size();
    auto before = [&](double tick) {
        return size_t(std::lower_bound(items.begin(), items.end(), tick,
                                       [](const auto &item, double t) { return double(item.time) < t; })
                      - items.begin());
    };
    // Each boundary's count is kept for the next column, so n columns take n + 1 binary searches
    // however many items there are. A column holds its start but not its end: from tick 0 at 10
    // ticks a column, an item at 10 marks column 1, not column 0.
    size_t at = before(first);
    for (size_t c = 0; c < n; ++c) {
        // The boundary is worked out from `first` each time, not by adding steps, so rounding
        // errors don't build up across a wide view.
        const size_t next = before(first + double(c + 1) * ticksPerColumn);
        marks[c] = next > at;
        at = next;
    }
}
} // namespace

ReplayTrace::ReplayTrace(ReplayCursor &cursor, QWidget *parent) : QWidget(parent), m_cursor(cursor)
{
    setObjectName("replayTrace");
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(minimumSizeHint().height());
    setToolTip(QStringLiteral("Click or drag: move the cursor. Left, Right: from one register write to the next; "
                              "Home, End: to either end. Mouse wheel: zoom at the pointer; Shift + wheel: scroll."));
    // This also fires for moves the trace makes itself through m_cursor; cursorMoved tells a mouse
    // drag from the rest by m_dragging.
    connect(&m_cursor, &ReplayCursor::moved, this, &ReplayTrace::cursorMoved);
}

int ReplayTrace::lanes() const { return m_shownLanes.empty() ? kShownLanesWhenEmpty : int(m_shownLanes.size()); }

// The extra lane is the row of write and fault marks. With nothing to show that makes 4 + (3 + 1)
// * 18 + 16 + 4 = 96 pixels.
QSize ReplayTrace::sizeHint() const { return {720, kTop + (lanes() + 1) * LaneHeight + kFooter + 4}; }

QSize ReplayTrace::minimumSizeHint() const { return {NameWidth + 120, sizeHint().height()}; }

QString ReplayTrace::footerText(int64_t cursor, double firstTick, double lastTick) const
{
    if (!m_load)
        return QStringLiteral("No capture replayed.");
    const TimeUnit &unit = m_load->header.unit;
    const auto time = [&](int64_t t) { return keptTogether(QString::fromStdString(timeText(t, unit))); };
    // One arg() call with all five texts fills the places in a single pass, so a text put in is
    // not searched for places again. The stretch shown is rounded outwards to whole ticks.
    return QStringLiteral("Cursor at %1, %2 of %3 register writes taken; showing %4 to %5.")
        .arg(time(cursor), grouped(qulonglong(m_load->timeline->writesUpTo(cursor))),
             grouped(qulonglong(m_load->timeline->writes().size())), time(int64_t(std::floor(firstTick))),
             time(int64_t(std::ceil(lastTick))));
}

int ReplayTrace::heightForWidth(int width) const
{
    // The lines the footer takes with the widest time the capture has at each place (its end, or
    // a start before a trigger) and all its writes taken: the height stays as the cursor moves.
    int64_t widest = 0;
    if (m_load) {
        const TimeUnit &unit = m_load->header.unit;
        // The longer text is wanted, not the later time: a minus sign can make an early start the
        // wider of the two.
        widest = timeText(m_load->firstTime, unit).size() > timeText(m_load->endTime, unit).size() ? m_load->firstTime
                                                                                                   : m_load->endTime;
    }
    const double at = double(widest);
    const QStringList lines = footerLines(fontMetrics(), footerText(m_load ? m_load->endTime : 0, at, at), width - 8);
    // sizeHint already has room for one footer line, so only the lines after the first add height.
    // The width less 8 has to match footerShown and the footer's rectangle in paintEvent, or the
    // text would wrap differently from the room given.
    return sizeHint().height() + int(lines.size() - 1) * kFooter;
}

QStringList ReplayTrace::footerShown() const
{
    return footerLines(fontMetrics(), footerText(m_cursor.time(), m_viewport.firstTick(), m_viewport.lastTick()),
                       width() - 8);
}

void ReplayTrace::setReplay(const CaptureLoad *load)
{
    // A load lacking its lanes or its timeline counts as none, which is why the other methods test
    // m_load alone before using either.
    m_load = load && load->lanes && load->timeline ? load : nullptr;
    // The lines of the chips shown, and any other mapped line the capture moves; a mapped line
    // that only ever holds its first level (the I2C lines of an SPI recording) takes no lane.
    m_shownLanes.clear();
    for (size_t lane = 0; m_load && lane < m_load->laneRoles.size(); ++lane) {
        const Role role = m_load->laneRoles[lane];
        const bool chainLine = role == Role::Clk || role == Role::Din || role == Role::Load;
        const bool busLine = role == Role::Scl || role == Role::Sda;
        const uint32_t channel = m_load->mapping.of(role);
        // The index is checked first, as a role's channel may lie outside the counts. A count of 1
        // is the first level alone, so a line has to reach 2 to be taken as moving.
        const bool moves = channel < m_load->channelChanges.size() && m_load->channelChanges[channel] > 1;
        if ((chainLine && m_load->showsChain()) || (busLine && m_load->showsBus()) || moves)
            m_shownLanes.push_back(int(lane));
    }
    if (m_load)
        m_viewport.fit(m_load->lanes->firstTime(), m_load->lanes->endTime(), plotWidth(),
                       m_load->lanes->finestBucketTicks());
    m_columns.clear();
    m_writeMarks.clear();
    m_faultMarks.clear();
    // The old capture's columns go at once, but the new ones wait for the next paint, when
    // summarise runs.
    m_stale = true;
    // The number of lanes may have changed, and the height with it, so the layout has to be told
    // as well as the widget repainted.
    setMinimumHeight(minimumSizeHint().height());
    updateGeometry();
    update();
}

void ReplayTrace::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_viewport.setWidth(plotWidth());
    // Columns are made one per pixel, so a new width needs a new summary. Qt sends a paint event
    // after a resize, so no update() is called here.
    m_stale = true;
}

void ReplayTrace::summarise()
{
    // Cleared before the early return, so that a trace without a capture is not summarised again
    // at each paint.
    m_stale = false;
    m_columns.clear();
    m_writeMarks.clear();
    m_faultMarks.clear();
    if (!m_load)
        return;
    const double first = m_viewport.firstTick(), perColumn = m_viewport.ticksPerPixel();
    m_load->lanes->columns(first, perColumn, int(plotWidth()), m_columns);
    // The marks take their size from the columns really made, so one index means the same pixel in
    // all three lists.
    m_writeMarks.assign(m_columns.size(), 0);
    m_faultMarks.assign(m_columns.size(), 0);
    markColumns(m_load->timeline->writes(), first, perColumn, m_writeMarks);
    markColumns(m_load->timeline->faults(), first, perColumn, m_faultMarks);
}

void ReplayTrace::cursorMoved()
{
    // A cursor moved by keys or the list is kept in view; one the mouse moves is where it points.
    if (m_load && !m_dragging) {
        const double before = m_viewport.firstTick();
        m_viewport.keepInView(double(m_cursor.time()), kCursorMargin);
        // keepInView scrolls but doesn't zoom, so an unchanged first tick means the columns still
        // fit the view and can be drawn again.
        if (m_viewport.firstTick() != before)
            m_stale = true;
    }
    update();
}

void ReplayTrace::putCursorAt(double x)
{
    if (!m_load)
        return;
    // A press on the lane names or a drag beyond either edge is held to the plot: x = 50 gives 50
    // - 96 = -46, which becomes 0, the first tick in view.
    const double plotX = std::clamp(x - NameWidth, 0.0, plotWidth());
    m_cursor.setTime(int64_t(std::llround(m_viewport.tickAt(plotX))));
}

void ReplayTrace::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_load)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // Set before the cursor is put, because that move comes back through cursorMoved, which would
    // otherwise scroll the view under the pointer near an edge.
    m_dragging = true;
    putCursorAt(event->position().x());
    event->accept();
}

void ReplayTrace::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    putCursorAt(event->position().x());
    event->accept();
}

void ReplayTrace::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    putCursorAt(event->position().x());
    // Cleared only after the last position is set, so that move too leaves the view where it is.
    m_dragging = false;
    event->accept();
}

void ReplayTrace::keyPressEvent(QKeyEvent *event)
{
    // Keypad arrows carry KeypadModifier and are let through; with Shift, Ctrl or Alt held the key
    // goes to the base class.
    if (!m_load || event->modifiers() & ~Qt::KeypadModifier)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Right:
        m_cursor.next();
        break;
    case Qt::Key_Left:
        m_cursor.previous();
        break;
    case Qt::Key_Home:
        m_cursor.home();
        break;
    case Qt::Key_End:
        m_cursor.end();
        break;
    default:
        // The base class ignores the key, so a parent widget can still act on it.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void ReplayTrace::wheelEvent(QWheelEvent *event)
{
    if (!m_load)
        return QWidget::wheelEvent(event);
    wheelTrace(m_viewport, *event, NameWidth, plotWidth());
    // Zooming and scrolling both change which ticks a column covers. The cursor stays at its time
    // and may leave the view, as only cursorMoved brings it back.
    m_stale = true;
    update();
    event->accept();
}

void ReplayTrace::paintEvent(QPaintEvent *)
{
    // The summary is put off until here, so several wheel steps or resizes between two paints cost
    // one summary.
    if (m_stale)
        summarise();
    QPainter p(this);
    p.fillRect(rect(), Background);
    const double left = NameWidth;
    const QFontMetrics fm(font());
    const int laneCount = lanes();
    for (int lane = 0; lane < laneCount; ++lane) {
        const double y0 = kTop + lane * LaneHeight;
        p.setPen(Grid);
        p.drawLine(QPointF(0, y0 + LaneHeight - 1), QPointF(width(), y0 + LaneHeight - 1));
        // Without lanes to show, only the grid lines of the empty rows are drawn.
        if (!m_load || m_shownLanes.empty())
            continue;
        // The row on screen and the lane in the summary differ once a lane is left out. With
        // m_shownLanes of {3, 4}, the top row reads bit 1 << 3 = 8 of each column.
        const int summaryLane = m_shownLanes[size_t(lane)];
        const Role role = m_load->laneRoles[size_t(summaryLane)];
        QString name = QString::fromLatin1(roleName(role).data(), qsizetype(roleName(role).size())).toUpper();
        // The channel by its last name part: a VCD's scopes make the full name long.
        const std::string &channel = m_load->header.channels[m_load->mapping.of(role)].name;
        // "top.spi.clk" gives "clk". A name without a dot is kept whole, as npos + 1 wraps to 0.
        name += QLatin1Char(' ') + QString::fromStdString(channel.substr(channel.rfind('.') + 1));
        p.setPen(Text);
        p.drawText(QRectF(4, y0, NameWidth - 6, LaneHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(name, Qt::ElideMiddle, NameWidth - 6));
        drawTraceLane(p, m_columns, uint8_t(1u << summaryLane), left, y0 + 3, y0 + LaneHeight - 4, colourOf(role));
    }

    // The register writes (above) and the frame faults (below) in one row.
    const double marksTop = kTop + laneCount * LaneHeight;
    p.setPen(Text);
    p.drawText(QRectF(4, marksTop, NameWidth - 6, LaneHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("writes/faults"));
    QVector<QLineF> writes, faults;
    for (size_t c = 0; c < m_writeMarks.size(); ++c) {
        // Half a pixel in is the middle of the column, so the line covers that column and not
        // parts of two.
        const double x = left + double(c) + 0.5;
        if (m_writeMarks[c])
            writes << QLineF(x, marksTop + 2, x, marksTop + LaneHeight / 2.0);
        if (m_faultMarks[c])
            faults << QLineF(x, marksTop + LaneHeight / 2.0, x, marksTop + LaneHeight - 2);
    }
    // Lines are gathered by colour and drawn with one call each; a cosmetic pen of width 0 stays
    // one pixel wide.
    QPen pen(kWriteMark, 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawLines(writes);
    pen.setColor(kFaultMark);
    p.setPen(pen);
    p.drawLines(faults);

    const double footerTop = marksTop + LaneHeight;
    if (m_load) {
        const double cursorX = xOfTime(double(m_cursor.time()));
        // Drawn after the lanes and marks to lie on top of them, and left out when its time is
        // scrolled away, so it doesn't run through the names.
        if (cursorX >= left && cursorX <= width()) {
            p.setPen(QPen(kCursor, 1));
            p.drawLine(QLineF(cursorX, kTop, cursorX, footerTop));
        }
    }
    // The footer on one line, or where the trace is narrow on two (heightForWidth gives it room).
    p.setPen(Text);
    const QStringList footer = footerShown();
    for (qsizetype i = 0; i < footer.size(); ++i)
        p.drawText(QRectF(4, footerTop + double(i) * kFooter, width() - 8, kFooter), Qt::AlignVCenter | Qt::AlignLeft,
                   footer[i]);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        // An outline one pixel wide reaches one pixel past its rectangle at the right and bottom,
        // so it is drawn one smaller to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
