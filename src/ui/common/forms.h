// The program's windows as the window count sees them, and the end of the program.
#pragma once

#include <QEventLoop>

#include <functional>

class QWidget;

namespace Forms
{
// Counts `form` as one of the program's windows while it is visible. Notices and tool windows
// are never added.
void add(QWidget *form);
int openCount();
// Lets pending events run and returns the number of program windows open afterwards.
int pumpEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// Ends the program at once: no port write may follow. Nested loops must test ending().
void endProgram();
bool ending();

// Marks a handler that holds the thread (a modal window, the test stream loop); the blink
// poll waits while one runs.
class BusyScope
{
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
};
bool busy();
// Told `true` when the first busy scope opens and `false` when the last one closes, so a poll
// timer can stop instead of waking a sleeping loop for nothing. One listener; empty to remove.
void setBusyListener(std::function<void(bool busy)> listener);

// Tests run many programs in one process.
void resetForTest();
} // namespace Forms
