// Builders for the panel's controls, each placing one control by name at its twips rectangle.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace PanelWidgets
{

QFont captionFont(); // bold 7.8-point "MS Sans Serif": frames, row and address captions
QFont plainFont(); // the panel's own 7.8-point "MS Sans Serif"
QFont fieldFont(); // 9-point "Courier New" of the text fields and value labels

template <class W> W *place(W *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel *caption(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter);
// A label that looks like a text field but cannot be typed into.
void lookLikeField(QLabel *label, const QString &toolTip);
template <class L>
L *valueLabel(L *label, const char *name, const QString &text, const QRect &geometry, const QString &toolTip)
{
    place(label, name, geometry);
    label->setText(text);
    lookLikeField(label, toolTip);
    return label;
}
QLineEdit *field(QWidget *parent, const char *name, const QString &text, const QRect &geometry, int maxLength,
                 const QString &toolTip);
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
QScrollBar *bar(QWidget *parent, const char *name, const QRect &geometry, int minimum, int maximum, int value);
QGroupBox *frame(QWidget *parent, const char *name, const QString &title, const QRect &geometry);
QRadioButton *option(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, const QRect &geometry);
// Two options that exclude each other and nothing else; Tab stops at the selected one.
QButtonGroup *exclusive(QObject *owner, QAbstractButton *first, QAbstractButton *second);

} // namespace PanelWidgets
