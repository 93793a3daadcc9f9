// How the panel's scroll bars are drawn: a thumb in proportion to one value, and a visible focus.
#pragma once

#include <QProxyStyle>

// The panel's bars hold 2 or 16 values in 73 pixels. Qt's default thumb is so long that the 16
// values of an intensity share a few pixels of travel, and a focused bar looks like any other.
// This style keeps the application's look and changes only that: the thumb is as long as one
// value's share of the track (never shorter than half the bar's height, so it can be grabbed),
// and a focused bar shows a highlighted thumb and outline.
class BarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // One style for all the panel's bars; it lives as long as the application.
    static BarStyle *shared();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    BarStyle() = default;
};
