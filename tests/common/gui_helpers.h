// GUI test helpers: screenshots for review, showing a window active, and waiting for queued work.
#pragma once

class QWidget;
class QString;

// Saves a PNG of `widget` into the build tree's screenshots folder (not compared).
void saveScreenshot(QWidget *widget, const QString &name);
// Shows `panel`, activates it and waits until it is the active window (a warning, not a failure,
// where the platform never makes it active).
void showActivePanel(QWidget *panel);
