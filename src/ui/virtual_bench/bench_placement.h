// Where the Virtual Bench window goes on the screen: beside the panel, never over it if it fits.
#pragma once

#include <QRect>
#include <QSize>

// The window's geometry for a bench of `size` beside `panelFrame` on `screen`: on the side with
// more room, narrowed (down to `minWidth`) so it does not cover the panel; where even that does
// not fit, against the screen's edge on that side. The top is the panel's, moved up as far as
// needed to keep the window on the screen.
QRect benchPlacement(const QRect &panelFrame, const QRect &screen, QSize size, int minWidth, int gap = 8);
