// The replay's displays beside its list, and the height they ask for.
#include "ui/virtual_bench/replay_body.h"

#include "ui/virtual_bench/replay_displays.h"
#include "ui/virtual_bench/replay_write_list.h"

#include <QLabel>
#include <QResizeEvent>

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

void ReplayBody::resizeEvent(QResizeEvent *event)
{
    const Qt::Orientation wanted = sideBySideAt(event->size().width()) ? Qt::Horizontal : Qt::Vertical;
    const bool turned = orientation() != wanted || !m_shared;
    if (turned)
        setOrientation(wanted);
    QSplitter::resizeEvent(event);
    if (turned) {
        // Beside each other, half each; one under the other, the displays as far as they need
        // and at most three fifths.
        const int whole = wanted == Qt::Horizontal ? event->size().width() : event->size().height();
        int first = whole / 2;
        if (wanted == Qt::Vertical)
            first = std::min(whole * 3 / 5,
                             displays->areaHeight(event->size().width()) + displays->lblBlink->sizeHint().height() + 6);
        setSizes({first, std::max(0, whole - first - handleWidth())});
        m_shared = true;
    }
}

QSize ReplayBody::sizeHint() const
{
    const int w = width() > 0 ? width() : QSplitter::sizeHint().width();
    const bool beside = sideBySideAt(w);
    // The displays as they would stand in their place, as far as the preferred height goes.
    const int displaysWidth = beside ? std::max(1, w / 2) : w;
    const int shown = displays->areaHeight(displaysWidth) + displays->lblBlink->sizeHint().height() + 6;
    const int wanted = beside ? shown : std::min(shown, PreferredHeight / 2) + list->sizeHint().height();
    return {QSplitter::sizeHint().width(),
            std::clamp(wanted, LeastHeight, beside ? PreferredHeight : 2 * PreferredHeight)};
}

QSize ReplayBody::minimumSizeHint() const
{
    // The list goes under the displays rather than widen the window.
    const int width = std::max(displays->minimumSizeHint().width(), list->minimumSizeHint().width());
    return {width, LeastHeight};
}
