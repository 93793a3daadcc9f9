// Placement of the Virtual Bench window beside the panel.
#include "ui/virtual_bench/bench_placement.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Picks the window's frame rectangle by trying three places in order and returning at the first
// that works: beside the panel, above or below it, then over it at a screen edge. Each attempt
// settles the width first, because the height follows from it through the callbacks in `sizes`.
// The helpers cap that height to the room and keep the window's free edge on the screen.
int heightAt(const BenchSizes &sizes, int width, int room)
{
    const int wanted = sizes.heightFor ? sizes.heightFor(width) : room;
    return std::max(1, std::min(wanted, room));
}

int clampInto(int value, int low, int extent, int size)
{
    // The inner max stops the upper bound falling below `low`, which std::clamp does not allow; a
    // window larger than the extent is pinned to `low`.
    return std::clamp(value, low, std::max(low, low + extent - size));
}

int64_t area(const QRect &r) { return r.isEmpty() ? 0 : int64_t(r.width()) * r.height(); }
} // namespace

QRect benchPlacement(const QRect &panelFrame, const QRect &screen, const BenchSizes &sizes,
                     const QList<QRect> &keepUncovered, int gap)
{
    // The screen must be at least 1 wide for these clamps; they then guarantee minWidth <=
    // preferred <= screen width.
    const int minWidth = std::clamp(sizes.minimumWidth, 1, screen.width());
    const int preferred = std::clamp(sizes.preferredWidth, minWidth, screen.width());

    // Beside the panel.
    const int rightRoom = screen.right() - panelFrame.right() - gap;
    const int leftRoom = panelFrame.left() - screen.left() - gap;
    if (std::max(rightRoom, leftRoom) >= minWidth) {
        const bool right = rightRoom >= leftRoom;
        const int width = std::min(preferred, right ? rightRoom : leftRoom);
        const int height = heightAt(sizes, width, screen.height());
        // QRect::right() is the last column inside, hence the + 1: a panel ending at 799 with gap
        // 8 puts the window at 808.
        const int x = right ? panelFrame.right() + 1 + gap : panelFrame.left() - gap - width;
        return {x, clampInto(panelFrame.top(), screen.top(), screen.height(), height), width, height};
    }

    // Above or below it.
    const int belowRoom = screen.bottom() - panelFrame.bottom() - gap;
    const int aboveRoom = panelFrame.top() - screen.top() - gap;
    const bool below = belowRoom >= aboveRoom;
    const int verticalRoom = below ? belowRoom : aboveRoom;
    // Without a callback the need is one more than the room, so the test below fails and this
    // placement is skipped.
    const int least = sizes.minimumHeightFor ? sizes.minimumHeightFor(preferred) : verticalRoom + 1;
    if (verticalRoom >= least) {
        const int height = heightAt(sizes, preferred, verticalRoom);
        const int y = below ? panelFrame.bottom() + 1 + gap : panelFrame.top() - gap - height;
        return {clampInto(panelFrame.left(), screen.left(), screen.width(), preferred), y, preferred, height};
    }

    // Over it: the narrowest window against a screen edge, covering as little as possible and
    // nothing that must stay in sight.
    const int height = heightAt(sizes, minWidth, screen.height());
    const int y = clampInto(panelFrame.top(), screen.top(), screen.height(), height);
    const QRect atRight(screen.right() + 1 - minWidth, y, minWidth, height);
    const QRect atLeft(screen.left(), y, minWidth, height);
    const auto hidesKept = [&keepUncovered](const QRect &r) {
        return std::any_of(keepUncovered.begin(), keepUncovered.end(),
                           [&r](const QRect &keep) { return r.intersects(keep); });
    };
    const auto worse = [&](const QRect &a, const QRect &b) {
        // Hiding a kept rectangle outweighs covered area, which decides only when both or neither
        // hide one; a full tie goes to the right edge.
        if (hidesKept(a) != hidesKept(b))
            return hidesKept(a);
        return area(a & panelFrame) > area(b & panelFrame);
    };
    return worse(atRight, atLeft) ? atLeft : atRight;
}
