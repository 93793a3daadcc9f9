// Following the program's focus window to give a closed dialog's focus back to the window it was opened from.
#include "ui/virtual_bench/focus_return.h"

#include <QGuiApplication>
#include <QWidget>

FocusReturn::FocusReturn(QWidget *window) : QObject(window), m_window(window)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FocusReturn::focusWindowChanged);
}

bool FocusReturn::opensFrom(const QWindow *w) const
{
    const QWindow *own = m_window->windowHandle();
    if (!own || !w || w == own)
        return false;
    for (const QWindow *up = w->transientParent(); up; up = up->transientParent())
        if (up == own)
            return true;
    return false;
}

void FocusReturn::focusWindowChanged(QWindow *now)
{
    QWindow *own = m_window->windowHandle();
    if (now && opensFrom(now)) {
        m_tracking = true;
        m_dialog = now;
        m_opener = now->transientParent();
        return;
    }
    // Still open, the dialog lent the focus for a while (to a popup, another program).
    if (!m_tracking || (m_dialog && m_dialog->isVisible()))
        return;
    m_tracking = false;
    if (now == own || !m_window->isVisible())
        return;
    QWindow *back = m_opener;
    while (back && back != own && !back->isVisible())
        back = back->transientParent();
    if (!back || !back->isVisible() || (back != own && !opensFrom(back)))
        back = own;
    if (back && back->isVisible())
        back->requestActivate();
}
