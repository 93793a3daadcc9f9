// A row of controls that wraps onto more lines when the width is short, its last item taking what is left of its line.
#pragma once

#include <QLayout>
#include <QList>

// Items go left to right at their preferred widths, starting a new line where the next does not
// fit. The last item may be a text that wraps (a label with height-for-width): it takes the rest
// of its line as long as that is at least its least width, else a line of its own at the full
// width. Or, with setTextFirst, the first item is that text: the others follow it at the end of
// its line where the text keeps its least width beside them, else they go under it. Lines are as
// high as their highest item; the height follows the width.
class WrappingRow : public QLayout
{
    Q_OBJECT
public:
    explicit WrappingRow(QWidget *parent = nullptr);
    ~WrappingRow() override;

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
    // The first item is the wrapping text, the others after it (false at first: the last is).
    void setTextFirst(bool on);

private:
    int horizontalGap() const;
    int verticalGap() const;
    // Lays the visible items out in `rect` (when `place`) and returns the height they need.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
    bool m_textFirst = false;
};
