// The panel's scroll bar style: shortest thumb and the focus mark.
#include "ui/panel/bar_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionSlider>

#include <algorithm>

// Adjusts scroll bars on top of the application's style through one shared object. pixelMetric
// supplies the shortest thumb length, which the base style uses when it lays out a bar.
// drawComplexControl lets the base style paint first, then marks a bar that is enabled and has the
// focus.
BarStyle *BarStyle::shared()
{
    static QPointer<BarStyle> style;
    // The QPointer turns null when qApp deletes its child, so a stale pointer is not returned.
    if (!style) {
        style = new BarStyle;
        style->setParent(qApp);
    }
    return style;
}

int BarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarSliderMin && option) {
        const int thickness = (option->state & State_Horizontal) ? option->rect.height() : option->rect.width();
        // A bar 17 pixels thick gives 8; one 6 thick gives 3, raised to 4.
        return std::max(4, thickness / 2);
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void BarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_ScrollBar || !(option->state & State_HasFocus) || !(option->state & State_Enabled))
        return;
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar)
        return;
    const QColor highlight = option->palette.color(QPalette::Highlight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(highlight);
    painter->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the -1.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    painter->fillRect(thumb.adjusted(1, 1, -1, -1), highlight);
    painter->restore();
}
