// A label that reports a mouse click, for labels that act on a click.
#pragma once

#include <QLabel>

// A double click arrives as a click, then a double-click press and its release. The click acts;
// the second half is a double click, which these labels do not handle, so it does nothing.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_inDoubleClick = false;
};
