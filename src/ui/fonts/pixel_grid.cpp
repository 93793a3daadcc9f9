// Pixel cells: places from the twips layout, raised button faces, click by mouse or by Space at
// the keyboard cursor, which the arrow keys move.
#include "ui/fonts/pixel_grid.h"

#include "core/fonts/font_bits.h"
#include "ui/common/twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace
{
// Cell c of a frame sits at left 120 + 240 * column and top 1680 - 240 * row (twips, within the
// frame), 192 square: the block spans columns 0..4 and rows 6 (top) .. 0 (bottom).
QRect cellInFrame(int cell)
{
    const int column = cell / FontLayout::Rows, row = cell % FontLayout::Rows;
    return twipsRect(120 + 240 * column, 1680 - 240 * row, 192, 192);
}
} // namespace

PixelGrid::PixelGrid(int firstIndex, const QColor *colors, QWidget *frame)
    : QWidget(frame), m_first(firstIndex), m_colors(colors)
{
    setGeometry(area());
    // One tab stop for the whole designer is the owner's choice; a click always focuses.
    setFocusPolicy(Qt::ClickFocus);
}

QRect PixelGrid::area() { return cellInFrame(FontLayout::Rows - 1).united(cellInFrame(FontLayout::Rows * 4)); }

QRect PixelGrid::cellRect(int cell) { return cellInFrame(cell).translated(-area().topLeft()); }

int PixelGrid::cellAt(QPoint point)
{
    for (int cell = 0; cell < FontLayout::PixelsPerFont; ++cell)
        if (cellRect(cell).contains(point))
            return cell;
    return -1;
}

void PixelGrid::setCursorCell(int cell)
{
    if (cell < 0 || cell >= FontLayout::PixelsPerFont || cell == m_cursor)
        return;
    update(cellRect(m_cursor));
    m_cursor = cell;
    update(cellRect(m_cursor));
}

void PixelGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    for (int cell = 0; cell < FontLayout::PixelsPerFont; ++cell) {
        const QRect r = cellRect(cell);
        if (!event->rect().intersects(r))
            continue;
        const QColor face = m_colors[m_first + cell];
        const bool down = cell == m_pressed;
        p.fillRect(r, face);
        // A thin raised (or, while pressed, sunken) edge, so the cells read as buttons.
        const QColor light = face.lighter(150), dark = face.darker(200);
        p.setPen(down ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        // The keyboard cursor, inside the cell as a focused button shows its focus: a dotted
        // black line over a white one, plain on red and on grey alike.
        if (cell == m_cursor && hasFocus()) {
            const QRect inner = r.adjusted(2, 2, -3, -3);
            p.setPen(Qt::white);
            p.drawRect(inner);
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(inner);
        }
    }
}

void PixelGrid::press(int cell)
{
    m_pressed = cell;
    update(cellRect(cell));
}

void PixelGrid::release(bool click)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    update(cellRect(pressed));
    if (click)
        emit pixelClicked(m_first + pressed);
}

void PixelGrid::mousePressEvent(QMouseEvent *event)
{
    const int cell = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
    if (cell < 0) {
        event->ignore();
        return;
    }
    setCursorCell(cell);
    emit cursorPlaced(m_first + cell);
    press(cell);
}

void PixelGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        event->ignore();
        return;
    }
    release(cellAt(event->position().toPoint()) == m_pressed);
}

void PixelGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        emit cursorStep(-1, 0);
        return;
    case Qt::Key_Right:
        emit cursorStep(1, 0);
        return;
    case Qt::Key_Up:
        emit cursorStep(0, -1);
        return;
    case Qt::Key_Down:
        emit cursorStep(0, 1);
        return;
    case Qt::Key_Space:
        // As on a button: pressed while the key is down, clicked when it comes up.
        if (!event->isAutoRepeat() && m_pressed < 0)
            press(m_cursor);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PixelGrid::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_pressed >= 0) {
        release(m_pressed == m_cursor);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void PixelGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update(cellRect(m_cursor));
    emit cursorPlaced(m_first + m_cursor);
}

void PixelGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A cell held down by Space springs back without a click when the focus leaves.
    if (m_pressed >= 0)
        release(false);
    update(cellRect(m_cursor));
}
