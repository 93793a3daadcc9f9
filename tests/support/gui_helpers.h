// GUI test helpers: a clean start for each test, screenshots for review, showing a window active.
#pragma once

#include <QStringList>

class QWidget;

// A new run of the program for the forms registry: no windows counted, not ending, not busy.
void startFreshForms();
// Saves a PNG of `widget` into the build tree's screenshots folder (not compared).
void saveScreenshot(QWidget *widget, const QString &name);
// Every frame (group box) in `window` drawn as the layouts expect: its top line through the middle
// of its caption, and both above every control inside it. Returns what is wrong, empty if nothing.
QString frameProblems(QWidget *window);
// What of `widget`'s labels, radio buttons and check boxes is drawn smaller than its text needs
// at its width: a line cut at the bottom ("SPI_CLK" losing its underscore), a note cut at top
// and bottom. Empty when nothing is.
QStringList clippedTexts(QWidget *widget);
// Shows `panel`, activates it and waits until it is the active window (a warning, not a failure,
// where the platform never makes it active).
void showActivePanel(QWidget *panel);
