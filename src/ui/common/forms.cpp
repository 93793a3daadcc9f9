// Forms registry: visible registered windows, the ending flag, and the busy depth, per session.
#include "ui/common/forms.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace Forms
{

// The sessions alive, newest last, and the one that serves while none is.
struct Sessions {
    static std::vector<Session *> &alive()
    {
        // Never destroyed, so a session that ends among the statics at exit (a test's) can still
        // take itself off the list.
        static auto *list = new std::vector<Session *>;
        return *list;
    }
    static Session &fallback()
    {
        static Session session{Session::Fallback{}};
        return session;
    }
    static Session::State &current() { return (alive().empty() ? fallback() : *alive().back()).m_state; }
    static void removeBusyListener(int id)
    {
        // Ids are unique in the process: the listener goes from whichever session holds it.
        const auto sameId = [id](const auto &l) { return l.first == id; };
        for (Session *s : alive())
            std::erase_if(s->m_state.busyListeners, sameId);
        std::erase_if(fallback().m_state.busyListeners, sameId);
    }
    static int nextListenerId()
    {
        static int next = 1;
        return next++;
    }
    static void tellBusy(Session::State &s, bool busy)
    {
        // A copy: a listener may add or remove listeners.
        const auto listeners = s.busyListeners;
        for (const auto &[id, listener] : listeners)
            listener(busy);
    }
};

Session::Session() { Sessions::alive().push_back(this); }

Session::~Session() { std::erase(Sessions::alive(), this); }

void add(QWidget *form)
{
    auto &s = Sessions::current();
    std::erase_if(s.forms, [](const QPointer<QWidget> &f) { return f.isNull(); });
    s.forms.emplace_back(form);
}

int openCount()
{
    int count = 0;
    for (const QPointer<QWidget> &form : Sessions::current().forms)
        if (form && form->isVisible())
            ++count;
    return count;
}

int pumpEvents(QEventLoop::ProcessEventsFlags flags)
{
    QCoreApplication::processEvents(flags);
    return openCount();
}

void endProgram()
{
    auto &s = Sessions::current();
    if (s.ending)
        return;
    s.ending = true;
    for (const QPointer<QWidget> &form : s.forms)
        if (form)
            form->close();
    QCoreApplication::quit();
}

bool ending() { return Sessions::current().ending; }

BusyScope::BusyScope()
{
    auto &s = Sessions::current();
    if (++s.busyDepth == 1)
        Sessions::tellBusy(s, true);
}

BusyScope::~BusyScope()
{
    auto &s = Sessions::current();
    if (--s.busyDepth == 0)
        Sessions::tellBusy(s, false);
}

bool busy() { return Sessions::current().busyDepth > 0; }

int addBusyListener(std::function<void(bool busy)> listener)
{
    const int id = Sessions::nextListenerId();
    Sessions::current().busyListeners.emplace_back(id, std::move(listener));
    return id;
}

void removeBusyListener(int id) { Sessions::removeBusyListener(id); }

} // namespace Forms
