// The replay's displays and its list of register writes, side by side where the width allows, the part of the window that takes its spare height.
#pragma once

#include <QSplitter>

class ReplayCursor;
class ReplayDisplays;
class ReplayWriteList;

// Side by side while both fit at their least widths (and the window is not narrow), else the list
// under the displays, so the replay never makes the window wider than it is.
class ReplayBody : public QSplitter
{
    Q_OBJECT
public:
    // The height it asks for at most: about three rows of displays beside the list.
    static constexpr int PreferredHeight = 340;
    static constexpr int LeastHeight = 200;
    // Narrower than this, the list goes under the displays.
    static constexpr int SideBySideWidth = 560;

    explicit ReplayBody(ReplayCursor &cursor, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the displays and the list stand side by side at `width`.
    bool sideBySideAt(int width) const;

    ReplayDisplays *displays = nullptr;
    ReplayWriteList *list = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_shared = false; // the two have been given their shares of the room
};
