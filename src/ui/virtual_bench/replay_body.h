// The replay's displays and its list of register writes, side by side where the width allows, the part of the window that takes its spare height.
#pragma once

#include <QSplitter>

class ReplayCursor;
class ReplayDisplays;
class ReplayWriteList;

// Side by side while both fit at their least widths (and the window is not narrow), else the list
// under the displays, so the replay never makes the window wider than it is. It stands in the live
// displays' place and is given its height as they are: whole, about two rows, or one row of
// displays (and a few rows of the list); what does not fit scrolls.
class ReplayBody : public QSplitter
{
    Q_OBJECT
public:
    // Narrower than this, the list goes under the displays.
    static constexpr int SideBySideWidth = 560;
    // Rows of the list it asks room for: all it needs, and the fewest.
    static constexpr int ListRows = 12;
    static constexpr int FewestListRows = 3;

    explicit ReplayBody(ReplayCursor &cursor, QWidget *parent = nullptr);

    // Whether the displays and the list stand side by side at `width`.
    bool sideBySideAt(int width) const;
    // Its height at `width` to show every display and ListRows rows of the list, and the least
    // that shows one row of displays and FewestListRows rows.
    int areaHeight(int width) const;
    int oneRowHeight(int width) const;
    // It is never lower than `height`; what does not fit scrolls.
    void setLeastAreaHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    ReplayDisplays *displays = nullptr;
    ReplayWriteList *list = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int listHeight(int rows) const;
    int heightWith(int width, int displaysHeight, int listRows) const;

    bool m_shared = false; // the two have been given their shares of the room
};
