// The program's windows as the window count sees them, the end of the program, and busy handlers.
#pragma once

#include <QEventLoop>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace Forms
{
// One run of the program: its windows, whether it is ending, the busy depth and its listeners.
// The program's windows hold one for the run (so does each test); the functions below work on the
// newest one alive, or on a process-wide one while none is.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    friend struct Sessions;
    struct Fallback {
    };
    explicit Session(Fallback) {}
    struct State {
        std::vector<QPointer<QWidget>> forms;
        bool ending = false;
        int busyDepth = 0;
        std::vector<std::pair<int, std::function<void(bool)>>> busyListeners;
    };
    State m_state;
};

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
// Each listener is told `true` when the first busy scope opens and `false` when the last one
// closes, so a poll timer can stop instead of waking a sleeping loop for nothing. Returns an id
// for removal.
int addBusyListener(std::function<void(bool busy)> listener);
void removeBusyListener(int id);
} // namespace Forms
