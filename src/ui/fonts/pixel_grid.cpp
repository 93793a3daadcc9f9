// Pixel cells: places from the twips layout, raised button faces, click by press and release.
#include "ui/fonts/pixel_grid.h"

#include "core/fonts/font_bits.h"
#include "ui/common/twips.h"

#include <QMouseEvent>
#include <QPainter>

PixelGrid::PixelGrid(int firstIndex, const QColor *colors, QWidget *frame)
    : QWidget(frame), m_first(firstIndex), m_colors(colors)
{
    setGeometry(QRect(QPoint(0, 0), frame->size()));
}

QRect PixelGrid::cellRect(int cell)
{
    const int column = cell / FontLayout::Rows, row = cell % FontLayout::Rows;
    return twipsRect(120 + 240 * column, 1680 - 240 * row, 192, 192);
}

int PixelGrid::cellAt(QPoint point)
{
    for (int cell = 0; cell < FontLayout::PixelsPerFont; ++cell)
        if (cellRect(cell).contains(point))
            return cell;
    return -1;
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
    }
}

void PixelGrid::mousePressEvent(QMouseEvent *event)
{
    const int cell = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : -1;
    if (cell < 0) {
        event->ignore();
        return;
    }
    m_pressed = cell;
    update(cellRect(cell));
}

void PixelGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        event->ignore();
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    update(cellRect(pressed));
    if (cellAt(event->position().toPoint()) == pressed)
        emit pixelClicked(m_first + pressed);
}
