// A scroll area that is a Tab stop only while it has something to scroll, and shows when it has the focus.
#pragma once

#include <QScrollArea>

// Vertical scrolling only: its widget follows the width (height-for-width). While its widget is
// taller than it, it takes the focus by Tab or click, and the arrow and page keys scroll it; a
// ring in the highlight colour round it shows the focus. Otherwise it takes no focus at all.
class ScrollPane : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int FocusRing = 2;

    explicit ScrollPane(QWidget *parent = nullptr);

    // The height that shows all of the widget at `width`, the ring included.
    int fullHeight(int width) const;

protected:
    bool event(QEvent *event) override;

private:
    void updateFocusPolicy();
};
