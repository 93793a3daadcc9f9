// A push button whose access key moves the focus to it before pressing it.
#pragma once

#include <QPushButton>

// Qt presses a button on its access key (Alt + the underlined letter) and leaves the focus where
// it was. The windows here expect what their layouts' toolkit did: the focus moves to the button
// first, so a field being typed in loses the focus and tidies itself before the click reads it.
class CommandButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent *event) override;
};
