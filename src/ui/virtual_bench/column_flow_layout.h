// A layout of equal cells in as many columns as the width holds, wrapping onto more rows.
#pragma once

#include <QLayout>
#include <QList>

// The chips' displays: side by side while there is room, one under the other when the window is
// narrow; the two groups of displays side by side, or one above the other. There are as many
// columns as cells of the items' least width fit; the columns share the width equally, a cell is
// the item's preferred height (an item whose height follows its width: the height its cell's
// width needs), a row the height of its highest cell, and hidden items take no cell. The height
// follows the width (height-for-width); the size hint asks for `preferredColumns` cells of the
// items' preferred width.
class ColumnFlowLayout : public QLayout
{
    Q_OBJECT
public:
    // `preferredColumns`: how many columns the size hint asks room for.
    explicit ColumnFlowLayout(QWidget *parent = nullptr, int preferredColumns = 2);
    ~ColumnFlowLayout() override;

    // Columns of cells at least `cellWidth` wide, `spacing` apart, that fit in `width`: at least
    // one, at most one per item.
    static int columnsFor(int width, int cellWidth, int spacing, int items);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Cells {
        int count = 0; // visible items
        QSize hint; // the largest preferred size among them
        int minimumWidth = 0;
    };
    Cells cells() const;
    int cellSpacing() const;
    // Lays the visible items out in `rect` (when `place`) and returns the height they need.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    int m_preferredColumns = 2;
};
