// Switching an item view's selection colours as it takes and loses the focus.
#include "ui/common/selection_focus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace
{
// Recolours a view's selection as the focus comes and goes: an event filter on the view calls
// apply(), which rewrites two highlight roles in the view's own palette.
class SelectionFocus : public QObject
{
public:
    explicit SelectionFocus(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            apply();
        // False lets the view still handle the focus event itself.
        return false;
    }

private:
    void apply()
    {
        // The source colours come from the application, as earlier calls have overwritten the
        // view's own; starting from the view's palette below keeps its other roles.
        const QPalette app = QApplication::palette(m_view);
        QPalette p = m_view->palette();
        const bool focused = m_view->hasFocus();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight,
                       focused ? app.color(group, QPalette::Highlight)
                               : app.color(group, QPalette::Button).darker(115));
            p.setColor(group, QPalette::HighlightedText,
                       focused ? app.color(group, QPalette::HighlightedText) : app.color(group, QPalette::Text));
        }
        m_view->setPalette(p);
    }

    QAbstractItemView *m_view;
};
} // namespace

// The view, which must not be null, is the object's parent and deletes it.
void showFocusInSelection(QAbstractItemView *view) { new SelectionFocus(view); }
