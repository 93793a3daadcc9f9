// Placing a wrapping row's items line by line, and its hints.
#include "ui/virtual_bench/wrapping_row.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

// Lays out controls left to right on as many lines as the width needs, and reports the height that
// takes. One routine, arrange, both measures and places: heightForWidth runs it without moving
// anything, setGeometry runs it to set the items' rectangles, so the promised height and the real
// layout agree. The size hints build on heightForWidth in turn. Changing the items or the text's
// position invalidates the layout, so that the hints are asked for again.
WrappingRow::WrappingRow(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

// The row owns its layout items; takeAt returns null once the list is empty, which ends the loop.
WrappingRow::~WrappingRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *WrappingRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    invalidate();
    return m_items.takeAt(index);
}

int WrappingRow::horizontalGap() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget *w = parentWidget();
    // Without a parent widget, or where the style names no single spacing, this is -1 and the
    // fixed gap of 6 applies.
    const int s = w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : -1;
    return s >= 0 ? s : 6;
}

int WrappingRow::verticalGap() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget *w = parentWidget();
    const int s = w ? w->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, w) : -1;
    return s >= 0 ? s : 6;
}

int WrappingRow::arrange(const QRect &rect, bool place) const
{
    QList<QLayoutItem *> shown;
    // Hidden items are left out first, so they leave no gap and don't count as the first or last.
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    const int hGap = horizontalGap(), vGap = verticalGap();
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    qsizetype from = 0;
    if (m_textFirst && !shown.isEmpty() && shown.front()->hasHeightForWidth()) {
        // The text first: beside the others where it keeps its least width, else above them.
        QLayoutItem *text = shown.front();
        int others = 0;
        for (qsizetype i = 1; i < shown.size(); ++i)
            others += hGap + shown[i]->sizeHint().width();
        // With a width of 300, two others of 80 and gaps of 6, the others take 172, so the text
        // stays beside them if its least width is at most 128.
        const bool beside = rect.width() - others >= text->minimumSize().width();
        const int width = beside ? rect.width() - others : rect.width();
        const int height = text->heightForWidth(width);
        if (place)
            text->setGeometry(QRect(x, y, width, height));
        from = 1;
        // Returning here keeps a gap below the text out of the height when nothing follows it.
        if (shown.size() == 1)
            return height;
        if (beside) {
            x += width + hGap;
            lineHeight = height;
        } else {
            y += height + vGap;
        }
    }
    for (qsizetype i = from; i < shown.size(); ++i) {
        QLayoutItem *item = shown[i];
        const bool last = i == shown.size() - 1 && !m_textFirst;
        const bool startsLine = x == rect.x();
        int width = std::min(item->sizeHint().width(), rect.width());
        if (last && item->hasHeightForWidth()) {
            // The wrapping text: the rest of this line, or a line of its own.
            const int rest = rect.right() + 1 - x;
            // Asking for the full width in mid-line makes the check below start a new line: with
            // 94 left and a least width of 120, the text moves down.
            width = !startsLine && rest < item->minimumSize().width() ? rect.width() : rest;
        }
        // An item that starts a line never wraps, so one as wide as the row leaves no empty line
        // above it. QRect's right() is the last pixel inside, hence the + 1.
        if (!startsLine && x + width > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + vGap;
            lineHeight = 0;
            if (last && item->hasHeightForWidth())
                width = rect.width();
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (place)
            item->setGeometry(QRect(x, y, width, height));
        lineHeight = std::max(lineHeight, height);
        x += width + hGap;
    }
    return shown.isEmpty() ? 0 : y + lineHeight - rect.y();
}

int WrappingRow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize WrappingRow::minimumSize() const
{
    // As narrow as the widest item that must stay whole; the height follows the width.
    int width = 0;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            width = std::max(width, item->hasHeightForWidth() ? item->minimumSize().width() : item->sizeHint().width());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), heightForWidth(width + m.left() + m.right())};
}

QSize WrappingRow::sizeHint() const
{
    // Everything on one line.
    int width = 0, count = 0;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty()) {
            width += item->sizeHint().width();
            ++count;
        }
    const QMargins m = contentsMargins();
    // The max keeps an empty row from subtracting a gap; widths of 50, 60 and 70 with gaps of 6
    // give 192.
    width += std::max(0, count - 1) * horizontalGap() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

void WrappingRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

void WrappingRow::setTextFirst(bool on)
{
    m_textFirst = on;
    invalidate();
}
