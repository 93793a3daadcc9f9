// The red label in which the hardware chooser and its editors say why a choice cannot be made.
#pragma once

class QWidget;
class WrappedLabel;

// An empty word-wrapped label named "lblProblem", its text in red.
WrappedLabel *newProblemLabel(QWidget *parent);
