// The chooser's problem label: wrapped, in red.
#include "ui/hardware/problem_label.h"

#include "ui/common/wrapped_label.h"

// Builds an empty label and recolours a copy of its own palette, so roles other than WindowText
// keep their colours.
WrappedLabel *newProblemLabel(QWidget *parent)
{
    auto *label = new WrappedLabel(QString(), parent);
    label->setObjectName("lblProblem");
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    label->setPalette(red);
    return label;
}
