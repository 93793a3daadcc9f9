// Forms registry: visible registered windows, the ending flag, and the busy depth.
#include "ui/forms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {
// Tracks registered windows through guarded pointers, so a destroyed one reads as null instead of
// dangling. The count of visible windows and the closing at program end both walk this list.
std::vector<QPointer<QWidget>> g_forms;
bool g_ending = false;
// A depth, not a flag, so leaving an inner scope keeps the outer one busy.
int g_busyDepth = 0;
} // namespace

void Forms::add(QWidget *form)
{
    std::erase_if(g_forms, [](const QPointer<QWidget> &f) { return f.isNull(); });
    g_forms.emplace_back(form);
}

int Forms::openCount()
{
    int count = 0;
    for (const QPointer<QWidget> &form : g_forms)
        if (form && form->isVisible())
            ++count;
    return count;
}

int Forms::pumpEvents(QEventLoop::ProcessEventsFlags flags)
{
    QCoreApplication::processEvents(flags);
    return openCount();
}

void Forms::endProgram()
{
    if (g_ending)
        return;
    // Set before the loop, so a close handler that calls endProgram again returns at once.
    g_ending = true;
    for (const QPointer<QWidget> &form : g_forms)
        if (form)
            form->close();
    QCoreApplication::quit();
}

bool Forms::ending() { return g_ending; }

Forms::BusyScope::BusyScope() { ++g_busyDepth; }
Forms::BusyScope::~BusyScope() { --g_busyDepth; }
bool Forms::busy() { return g_busyDepth > 0; }

void Forms::resetForTest()
{
    g_forms.clear();
    g_ending = false;
    g_busyDepth = 0;
}
