// A frame as the windows' layouts expect one: its line runs through the middle of its caption.
#pragma once

#include <QGroupBox>

class QFontMetrics;

// The layouts place a frame's first row of controls just below half a caption's height, because
// they count on the frame's top line running through the caption. Qt's own group box draws its
// line below the caption, onto that row; this frame draws it where the layouts expect it.
// Positions and sizes are the group box's own; only the drawing differs.
class Frame : public QGroupBox
{
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    // Where the top line runs, in the frame's coordinates, for a caption in `metrics`: through
    // the middle of the caption.
    static int topLineY(const QFontMetrics &metrics);
    // The caption's box (the gap left in the top line), for a frame `frameWidth` wide.
    static QRect captionRect(const QFontMetrics &metrics, const QString &title, int frameWidth);

    int topLineY() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
