// Following the program's focus window to give a closed dialog's focus back to the window it was opened from.
#include "ui/virtual_bench/focus_return.h"

#include <QGuiApplication>
#include <QWidget>

FocusReturn::FocusReturn(QWidget *window) : QObject(window), m_window(window)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FocusReturn::giveBack);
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
    if (now && opensFrom(now)) {
        m_tracking = true;
        m_dialog = now;
        m_opener = now->transientParent();
        m_settle.stop();
        return;
    }
    // Still open, the dialog lent the focus for a while (to a popup, another program).
    if (!m_tracking || (m_dialog && m_dialog->isVisible()))
        return;
    m_tracking = false;
    if (now != m_window->windowHandle() && m_window->isVisible())
        m_settle.start();
}

void FocusReturn::giveBack()
{
    QWindow *own = m_window->windowHandle();
    const QWindow *focus = QGuiApplication::focusWindow();
    // Come back already, or gone to another of its dialogs; or a dialog holds the program now.
    if (!own || !m_window->isVisible() || focus == own || opensFrom(focus) || QGuiApplication::modalWindow())
        return;
    QWindow *back = m_opener;
    while (back && back != own && !back->isVisible())
        back = back->transientParent();
    if (!back || !back->isVisible() || (back != own && !opensFrom(back)))
        back = own;
    back->requestActivate();
}
