// Forms registry: visible registered windows, the ending flag, and the busy depth.
#include "ui/common/forms.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace
{
std::vector<QPointer<QWidget>> g_forms;
bool g_ending = false;
int g_busyDepth = 0;
std::function<void(bool)> g_busyListener;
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
    g_ending = true;
    for (const QPointer<QWidget> &form : g_forms)
        if (form)
            form->close();
    QCoreApplication::quit();
}

bool Forms::ending() { return g_ending; }

Forms::BusyScope::BusyScope()
{
    if (++g_busyDepth == 1 && g_busyListener)
        g_busyListener(true);
}

Forms::BusyScope::~BusyScope()
{
    if (--g_busyDepth == 0 && g_busyListener)
        g_busyListener(false);
}

bool Forms::busy() { return g_busyDepth > 0; }

void Forms::setBusyListener(std::function<void(bool busy)> listener) { g_busyListener = std::move(listener); }

void Forms::resetForTest()
{
    g_forms.clear();
    g_ending = false;
    g_busyDepth = 0;
    g_busyListener = nullptr;
}
