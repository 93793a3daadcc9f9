// The 35 pixel cells of one designer frame, drawn as coloured button faces and clicked by index.
#pragma once

#include <QColor>
#include <QWidget>

class PixelGrid : public QWidget
{
    Q_OBJECT
public:
    // Shows cells firstIndex .. firstIndex + 34 with the colours held at colors[firstIndex ...].
    // The grid covers its frame, so cell places are frame coordinates.
    PixelGrid(int firstIndex, const QColor *colors, QWidget *frame);

    // Place of cell `cell` (0..34: column * 7 + row, row 0 at the bottom) within the frame.
    static QRect cellRect(int cell);
    // The cell under `point` (frame coordinates), or -1 between cells.
    static int cellAt(QPoint point);

    int firstIndex() const { return m_first; }
    void updateCell(int index) { update(cellRect(index - m_first)); }

signals:
    // A click (press and release on the same cell) on pixel `index` of the whole store.
    void pixelClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_first = 0;
    const QColor *m_colors = nullptr;
    int m_pressed = -1;
};
