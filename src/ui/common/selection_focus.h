// An item view whose selection shows whether the view has the keyboard focus.
#pragma once

class QAbstractItemView;

// Fusion draws a selected row alike with and without the focus, the focus only as a one-pixel
// outline a shade darker than the highlight, which cannot be seen: the view's selection is drawn
// in the highlight colour while it has the focus and in a quiet grey, with the text's own colour,
// while it does not — as other desktops draw a selection the keyboard is not in.
void showFocusInSelection(QAbstractItemView *view);
