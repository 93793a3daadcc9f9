// The 35 pixel cells of one designer frame, drawn as coloured button faces, clicked by index.
#pragma once

#include <QColor>
#include <QWidget>

class PixelGrid : public QWidget
{
    Q_OBJECT
public:
    // Shows cells firstIndex .. firstIndex + 34 with the colours held at colors[firstIndex ...].
    // The grid covers the cells' block within its frame and no more, so the frame's caption and
    // line stay clear of it.
    PixelGrid(int firstIndex, const QColor *colors, QWidget *frame);

    // The block the cells cover within the frame.
    static QRect area();
    // Place of cell `cell` (0..34: column * 7 + row, row 0 at the bottom) within the grid.
    static QRect cellRect(int cell);
    // The cell under `point` (grid coordinates), or -1 between cells.
    static int cellAt(QPoint point);

    int firstIndex() const { return m_first; }
    void updateCell(int index) { update(cellRect(index - m_first)); }

    // The keyboard cursor: the cell Space toggles, outlined while the grid has the focus.
    int cursorCell() const { return m_cursor; }
    void setCursorCell(int cell);

signals:
    // A click (press and release on the same cell, or Space) on pixel `index` of the whole store.
    void pixelClicked(int index);
    // The cursor was put on pixel `index` of the whole store: by the mouse, or by the focus
    // arriving in this grid.
    void cursorPlaced(int index);
    // An arrow key: the cursor is to move `right` columns and `down` rows, maybe into another grid.
    void cursorStep(int right, int down);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void press(int cell);
    void release(bool click);

    int m_first = 0;
    const QColor *m_colors = nullptr;
    int m_pressed = -1;
    int m_cursor = 6; // the top-left cell
};
