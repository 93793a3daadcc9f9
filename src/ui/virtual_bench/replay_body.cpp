// The replay's displays beside (or above) its list, and the heights they ask for.
#include "ui/virtual_bench/replay_body.h"

#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/replay_displays.h"
#include "ui/virtual_bench/replay_write_list.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

ReplayBody::ReplayBody(ReplayCursor &cursor, QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName("replayBody");
    setChildrenCollapsible(false);
    displays = new ReplayDisplays(this);
    list = new ReplayWriteList(cursor, this);
    addWidget(displays);
    addWidget(list);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);
}

bool ReplayBody::sideBySideAt(int width) const
{
    const int both = displays->minimumSizeHint().width() + list->minimumSizeHint().width() + handleWidth();
    return width >= std::max(both, SideBySideWidth);
}

int ReplayBody::listHeight(int rows) const
{
    const QTableView *table = list->table;
    return rows * table->verticalHeader()->defaultSectionSize() + table->horizontalHeader()->sizeHint().height()
           + table->horizontalScrollBar()->sizeHint().height() + 2 * table->frameWidth() + list->layout()->spacing()
           + list->chkFaultsOnly->sizeHint().height();
}

int ReplayBody::heightWith(int width, int displaysHeight, int listRows) const
{
    if (sideBySideAt(width))
        return std::max(displaysHeight, listHeight(listRows));
    return displaysHeight + handleWidth() + listHeight(listRows);
}

int ReplayBody::areaHeight(int width) const
{
    const int displaysWidth = sideBySideAt(width) ? std::max(1, (width - handleWidth()) / 2) : width;
    return heightWith(width, displays->naturalHeight(displaysWidth), ListRows);
}

int ReplayBody::oneRowHeight(int width) const
{
    const int displaysWidth = sideBySideAt(width) ? std::max(1, (width - handleWidth()) / 2) : width;
    const ChipDisplays *chips = displays->chips;
    const int oneRow = chips->heightFor(displaysWidth, chips->oneRowHeight(displaysWidth))
                       + displays->layout()->spacing() + displays->lblBlink->heightForWidth(displaysWidth);
    return std::min(areaHeight(width), heightWith(width, oneRow, FewestListRows));
}

void ReplayBody::setLeastAreaHeight(int height)
{
    if (minimumHeight() != height)
        setMinimumHeight(height);
}

void ReplayBody::resizeEvent(QResizeEvent *event)
{
    const Qt::Orientation wanted = sideBySideAt(event->size().width()) ? Qt::Horizontal : Qt::Vertical;
    const bool turned = orientation() != wanted || !m_shared;
    if (turned)
        setOrientation(wanted);
    QSplitter::resizeEvent(event);
    if (wanted == Qt::Vertical) {
        // One under the other: the displays as far as they need, but at most three fifths where
        // the list would then have fewer than its rows; the list never fewer than its fewest.
        const int whole = event->size().height() - handleWidth();
        int first = std::min(displays->naturalHeight(event->size().width()),
                             std::max(whole * 3 / 5, whole - listHeight(ListRows)));
        first = std::clamp(first, 0, std::max(0, whole - listHeight(FewestListRows)));
        setSizes({first, std::max(0, whole - first)});
    } else if (turned) {
        // Beside each other: half each, until the user moves the handle.
        const int whole = event->size().width() - handleWidth();
        setSizes({whole / 2, whole - whole / 2});
    }
    m_shared = true;
}

QSize ReplayBody::sizeHint() const
{
    const int w = width() > 0 ? width() : QSplitter::sizeHint().width();
    return {QSplitter::sizeHint().width(), areaHeight(w)};
}

QSize ReplayBody::minimumSizeHint() const
{
    // The list goes under the displays rather than widen the window; the window gives the height.
    const int width = std::max(displays->minimumSizeHint().width(), list->minimumSizeHint().width());
    return {width, 0};
}
