// Column count, cell places and size hints of the reflowing displays layout.
#include "ui/virtual_bench/column_flow_layout.h"

#include <QWidget>

#include <algorithm>

// Places visible items in a grid whose column count follows the width. cells() measures the items,
// columnsFor() turns the width into columns, and arrange() walks the rows. Both heightForWidth()
// and setGeometry() go through arrange(), the first without moving anything, so the height
// promised and the placement agree.
ColumnFlowLayout::ColumnFlowLayout(QWidget *parent, int preferredColumns)
    : QLayout(parent), m_preferredColumns(std::max(1, preferredColumns))
{
}

ColumnFlowLayout::~ColumnFlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. The layout owns its
    // items, though not the widgets they hold.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int ColumnFlowLayout::columnsFor(int width, int cellWidth, int spacing, int items)
{
    // n cells have only n - 1 gaps, so one spacing is added to the width before dividing. With
    // cells of 200 and spacing 6, a width of 406 gives 412 / 206 = 2 columns, and 405 gives 1.
    const int fit = (width + spacing) / std::max(1, cellWidth + spacing);
    return std::clamp(fit, 1, std::max(1, items));
}

void ColumnFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *ColumnFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    return m_items.takeAt(index);
}

int ColumnFlowLayout::cellSpacing() const
{
    const int s = spacing();
    // A negative spacing means none is set.
    return s >= 0 ? s : 6;
}

ColumnFlowLayout::Cells ColumnFlowLayout::cells() const
{
    Cells c;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        ++c.count;
        c.hint = c.hint.expandedTo(item->sizeHint());
        c.minimumWidth = std::max(c.minimumWidth, item->minimumSize().width());
    }
    return c;
}

int ColumnFlowLayout::arrange(const QRect &rect, bool place) const
{
    const Cells c = cells();
    if (c.count == 0)
        return 0;
    const int spacing = cellSpacing();
    const int columns = columnsFor(rect.width(), c.minimumWidth, spacing, c.count);
    // In 430 with two columns and spacing 6, each cell gets (430 - 6) / 2 = 212. Where even one
    // column does not fit, the cell keeps its least width and runs past the rectangle.
    const int width = std::max(c.minimumWidth, (rect.width() - (columns - 1) * spacing) / columns);
    // Each row as high as its highest cell: an item whose height follows its width (a group of
    // displays) is as high as the cell's width needs, the others are their preferred height.
    int y = rect.y(), rowHeight = 0, n = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int column = n % columns;
        // n counts only visible items, so hidden ones leave no gap. The first row must not add a
        // height above itself.
        if (column == 0 && n > 0) {
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : c.hint.height();
        if (place)
            item->setGeometry(QRect(rect.x() + column * (width + spacing), y, width, height));
        rowHeight = std::max(rowHeight, height);
        ++n;
    }
    // The last row's height is still pending here, and taking off the top makes the result
    // independent of where the rectangle lies.
    return y + rowHeight - rect.y();
}

int ColumnFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize ColumnFlowLayout::minimumSize() const
{
    const Cells c = cells();
    const QMargins m = contentsMargins();
    return QSize(c.minimumWidth + m.left() + m.right(), c.hint.height() + m.top() + m.bottom());
}

QSize ColumnFlowLayout::sizeHint() const
{
    const Cells c = cells();
    const QMargins m = contentsMargins();
    // With no visible items this still gives one column, so the gap count never goes negative.
    const int columns = std::clamp(c.count, 1, m_preferredColumns);
    const int width = columns * c.hint.width() + (columns - 1) * cellSpacing() + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

void ColumnFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}
