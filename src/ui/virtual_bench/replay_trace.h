// The replay's trace: the capture's mapped lines over time from their per-pixel summaries, its register writes and faults marked, and the time cursor.
#pragma once

#include "core/capture/trace_summary.h"
#include "ui/virtual_bench/replay_viewport.h"

#include <QWidget>

#include <cstdint>
#include <vector>

struct CaptureLoad;
class ReplayCursor;

// A lane per mapped line of the chips shown, and per other mapped line the capture moves (named by
// its role and the capture's channel), a row marking where the
// register writes are and where the frame faults, the cursor as a line across them all with its
// time. The lanes are drawn from the capture's LaneSummary: a summary is made when the view
// changes (a zoom step, a scroll, a resize), never when only the cursor moves, and costs the
// columns, so a repaint costs the same for a second of capture as for an hour.
// Click or drag to put the cursor at a time; Left and Right step from one register write to the
// next, Home and End go to the ends; the wheel zooms at the pointer, Shift + wheel scrolls.
class ReplayTrace : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LaneHeight = 18;
    static constexpr int NameWidth = 96;

    explicit ReplayTrace(ReplayCursor &cursor, QWidget *parent = nullptr);

    // The capture to show (null: none), fitted to the view. It must outlive its use here.
    void setReplay(const CaptureLoad *load);

    const ReplayViewport &viewport() const { return m_viewport; }
    // What the last paint drew from: a column per pixel of the lanes, and the write and fault marks.
    const std::vector<TraceColumn> &columns() const { return m_columns; }
    const std::vector<uint8_t> &writeMarks() const { return m_writeMarks; }
    const std::vector<uint8_t> &faultMarks() const { return m_faultMarks; }
    // Where a time is drawn, in the widget's coordinates.
    double xOfTime(double ticks) const { return NameWidth + m_viewport.xOf(ticks); }

    // The footer as drawn at the trace's width: one line, or two where it is narrow.
    QStringList footerShown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double plotWidth() const { return std::max(1, width() - NameWidth - 4); }
    // "Cursor at 41.653 ms, 905 of 2,029 register writes taken; showing 0.000 ms to 79.366 ms."
    QString footerText(int64_t cursor, double firstTick, double lastTick) const;
    int lanes() const;
    void summarise();
    void cursorMoved();
    void putCursorAt(double x);

    ReplayCursor &m_cursor;
    const CaptureLoad *m_load = nullptr;
    ReplayViewport m_viewport;
    std::vector<TraceColumn> m_columns;
    std::vector<uint8_t> m_writeMarks, m_faultMarks; // per column: 1 where one is
    std::vector<int> m_shownLanes; // the summary's lanes drawn, top to bottom
    bool m_stale = true;
    bool m_dragging = false;
    bool m_followCursor = false; // the next paint keeps the cursor in view
};
