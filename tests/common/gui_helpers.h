// GUI test helpers: screenshots for review, and waiting for queued work.
#pragma once

class QWidget;
class QString;

// Saves a PNG of `widget` into the build tree's screenshots folder (not compared).
void saveScreenshot(QWidget *widget, const QString &name);
