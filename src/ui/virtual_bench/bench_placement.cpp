// Placement of the Virtual Bench window beside the panel.
#include "ui/virtual_bench/bench_placement.h"

#include <algorithm>

QRect benchPlacement(const QRect &panelFrame, const QRect &screen, QSize size, int minWidth, int gap)
{
    const int rightRoom = screen.right() - panelFrame.right() - gap;
    const int leftRoom = panelFrame.left() - screen.left() - gap;
    const bool right = rightRoom >= leftRoom;
    const int room = right ? rightRoom : leftRoom;
    const int width = size.width() <= room ? size.width() : std::min(size.width(), std::max(minWidth, room));
    int x = right ? panelFrame.right() + 1 + gap : panelFrame.left() - gap - width;
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - width));
    const int y =
        std::clamp(panelFrame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y, width, size.height()};
}
