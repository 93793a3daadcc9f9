// Builders for the panel's controls: fonts, look and keyboard behaviour shared by many controls.
#include "ui/panel/panel_widgets.h"

#include "ui/common/command_button.h"
#include "ui/common/frame.h"
#include "ui/common/ui_fonts.h"
#include "ui/panel/bar_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace PanelWidgets
{

QFont captionFont() { return uiFont("MS Sans Serif", 7.8, true); }
QFont plainFont() { return uiFont("MS Sans Serif", 7.8, false); }
QFont fieldFont() { return uiFont("Courier New", 9); }

QLabel *caption(QWidget *parent, const char *name, const QString &text, const QRect &geometry, Qt::Alignment alignment)
{
    auto *label = place(new QLabel(text, parent), name, geometry);
    label->setFont(captionFont());
    label->setAlignment(alignment);
    return label;
}

void lookLikeField(QLabel *label, const QString &toolTip)
{
    label->setFont(fieldFont());
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    label->setPalette(palette);
    label->setToolTip(toolTip);
}

QLineEdit *field(QWidget *parent, const char *name, const QString &text, const QRect &geometry, int maxLength,
                 const QString &toolTip)
{
    auto *edit = place(new QLineEdit(parent), name, geometry);
    edit->setFont(fieldFont());
    edit->setAlignment(Qt::AlignCenter);
    edit->setMaxLength(maxLength);
    edit->setText(text);
    edit->setToolTip(toolTip);
    return edit;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *push = place(new CommandButton(text, parent), name, geometry);
    push->setFont(plainFont());
    // Enter on a focused button presses it.
    push->setAutoDefault(true);
    return push;
}

// Bars move by one per arrow click and per click in the track, and take the keyboard focus.
QScrollBar *bar(QWidget *parent, const char *name, const QRect &geometry, int minimum, int maximum, int value)
{
    auto *scroll = place(new QScrollBar(Qt::Horizontal, parent), name, geometry);
    scroll->setRange(minimum, maximum);
    scroll->setValue(value);
    scroll->setSingleStep(1);
    scroll->setPageStep(1);
    scroll->setFocusPolicy(Qt::StrongFocus);
    // A scroll bar's inverted controls make the Right arrow key lower a horizontal bar.
    scroll->setInvertedControls(false);
    // A dragged thumb reports its value on release; bars that follow the drag use sliderMoved.
    scroll->setTracking(false);
    // A thumb in proportion to one value, and a visible focus.
    scroll->setStyle(BarStyle::shared());
    return scroll;
}

QGroupBox *frame(QWidget *parent, const char *name, const QString &title, const QRect &geometry)
{
    auto *box = place(new Frame(title, parent), name, geometry);
    box->setFont(captionFont());
    return box;
}

QRadioButton *option(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *radio = place(new QRadioButton(text, parent), name, geometry);
    radio->setFont(plainFont()); // the frame's bold caption font is not the options' font
    return radio;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *box = place(new QCheckBox(text, parent), name, geometry);
    box->setFont(plainFont());
    return box;
}

QButtonGroup *exclusive(QObject *owner, QAbstractButton *first, QAbstractButton *second)
{
    auto *group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(first);
    group->addButton(second);
    // Tab stops at the selected option of the pair, however it was selected (mouse, keyboard or
    // code); the arrow keys move between the two.
    const auto tabStopOnSelected = [first, second] {
        for (QAbstractButton *b : {first, second})
            b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QAbstractButton *b : {first, second})
        QObject::connect(b, &QAbstractButton::toggled, group, tabStopOnSelected);
    return group;
}

} // namespace PanelWidgets
