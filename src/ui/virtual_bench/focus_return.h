// The focus back to a window when a dialog opened from it closes, wherever the window system put it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class QWidget;

// Some window managers never give the focus back to a tool window: when a dialog opened from
// one closes, they hand it to the tool window's owner instead (openbox gives the Virtual Bench's
// focus to the panel, where the next Esc would end the program). This watches the program's focus
// window: once a dialog opened from `window` (or from one of its dialogs) has closed and the focus
// has gone to a window that is not one of them, or to none, the nearest of them still open — the
// dialog's own opener, else `window` — is activated again.
class FocusReturn : public QObject
{
public:
    explicit FocusReturn(QWidget *window);

private:
    void focusWindowChanged(QWindow *now);
    // `w` was opened from the window, directly or through its dialogs.
    bool opensFrom(const QWindow *w) const;

    QWidget *m_window;
    bool m_tracking = false; // a dialog of the window had the focus last
    QPointer<QWindow> m_dialog;
    QPointer<QWindow> m_opener; // the window the dialog was opened from
};
