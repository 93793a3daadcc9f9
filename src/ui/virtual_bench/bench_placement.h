// Where the Virtual Bench window goes on the screen: beside the panel, never over it if it fits.
#pragma once

#include <QList>
#include <QRect>

#include <functional>

// What the window can be: its preferred and least width, and its height at a given width (its
// texts and displays wrap onto more lines when it is narrow). Sizes include the window frame.
struct BenchSizes {
    int preferredWidth = 0;
    int minimumWidth = 0;
    std::function<int(int width)> heightFor; // the height that shows everything
    std::function<int(int width)> minimumHeightFor; // the least height that clips nothing
};

// The window's frame geometry beside `panelFrame` on the `screen` area:
// - beside the panel, on the side with more room, narrowed (down to the least width) so it does
//   not cover the panel;
// - where neither side has room, above or below it, if the least height fits there;
// - where nothing avoids covering the panel, at the least width against the screen's left or
//   right edge, whichever covers less of the panel without covering any of `keepUncovered`.
// The top is the panel's (or next to it), moved as far as needed to keep the window on the screen;
// the height is what the width needs, at most the screen's.
QRect benchPlacement(const QRect &panelFrame, const QRect &screen, const BenchSizes &sizes,
                     const QList<QRect> &keepUncovered = {}, int gap = 8);
