// The access key's focus move, ahead of the press Qt makes of it.
#include "ui/common/command_button.h"

#include <QShortcutEvent>

bool CommandButton::event(QEvent *event)
{
    // An ambiguous key only moves the focus, which Qt already does.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous() && isEnabled()
        && (focusPolicy() & Qt::TabFocus))
        setFocus(Qt::ShortcutFocusReason);
    return QPushButton::event(event);
}
