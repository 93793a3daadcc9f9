// The scroll pane's focus: a Tab stop while it scrolls, and its ring.
#include "ui/virtual_bench/scroll_pane.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

// The vertical scroll bar's range decides the focus: each change of it runs updateFocusPolicy,
// which makes the pane a Tab stop or takes that away. The ring is painted in event() on the margin
// kept free here round the viewport, and fullHeight counts that same margin.
ScrollPane::ScrollPane(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the widget reflows instead
    // Room for the focus ring, drawn on this widget round the viewport.
    setViewportMargins(FocusRing, FocusRing, FocusRing, FocusRing);
    setFocusPolicy(Qt::NoFocus);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollPane::updateFocusPolicy);
}

int ScrollPane::fullHeight(int width) const
{
    // With no frame and a ring of 2, a width of 300 leaves the widget 296.
    const int inside = width - 2 * frameWidth() - 2 * FocusRing;
    const QWidget *w = widget();
    const int height = !w ? 0 : w->hasHeightForWidth() ? w->heightForWidth(inside) : w->sizeHint().height();
    return height + 2 * frameWidth() + 2 * FocusRing;
}

void ScrollPane::updateFocusPolicy()
{
    const bool scrolls = verticalScrollBar()->maximum() > 0;
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    // A new policy does not take away focus already held, so it is passed on.
    if (!scrolls && hasFocus())
        focusNextChild();
}

bool ScrollPane::event(QEvent *event)
{
    const bool done = QScrollArea::event(event);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    else if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter p(this);
        QPen pen(palette().color(QPalette::Highlight), FocusRing);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // The pen straddles its path, so half its width inward keeps the ring whole.
        p.drawRect(QRectF(rect()).adjusted(FocusRing / 2.0, FocusRing / 2.0, -FocusRing / 2.0, -FocusRing / 2.0));
    }
    return done;
}
