// Process-wide set-up: the file-size signal, the display checks and the end on INT, TERM and HUP.
#include "ui/common/process_setup.h"

#include <QDebug>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The variables that name a window system for Qt.
constexpr std::array<const char *, 4> kDisplayVariables{"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                                        "QT_QPA_PLATFORM"};

// Shared ending of both display messages, so the advice reads the same whether no display is named
// or a named one fails to open.
constexpr const char *kNeedsDisplay =
    "It is a graphical program and needs one: start it from a desktop session, over SSH with\n"
    "\"ssh -X\", or under \"xvfb-run kld-testbench\".\n";

const char *environmentVariable(const char *name) { return std::getenv(name); }

// The guard collecting Qt's messages while the application is built.
DisplayOpenGuard *g_openingGuard = nullptr;

// The signals that end the program as Exit does, and where their handler writes.
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_endPipe = -1;

void noteEndingSignal(int signal)
{
    // Only what is safe in a handler: one write, errno kept for the code it interrupted. A full
    // pipe already holds a signal, which is all the loop needs.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_endPipe >= 0) {
        const ssize_t written = ::write(g_endPipe, &number, 1);
        static_cast<void>(written);
    }
    errno = saved;
}
} // namespace

void setUpProcess() { std::signal(SIGXFSZ, SIG_IGN); }

// The first variable with a non-empty value decides; one set to an empty string counts as unset.
// This only reads names and does not try to connect.
bool displayAvailable(const EnvironmentLookup &variable)
{
    for (const char *name : kDisplayVariables) {
        const char *value = variable(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool displayAvailable() { return displayAvailable(environmentVariable); }

std::string noDisplayMessage()
{
    return std::string("kld-testbench: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n")
           + kNeedsDisplay;
}

std::string displayNotOpenedMessage(const EnvironmentLookup &variable, const std::vector<std::string> &details)
{
    std::string named;
    for (const char *name : kDisplayVariables) {
        const char *value = variable(name);
        // The separator goes in only before the second and later entries, as in "DISPLAY=:0,
        // QT_QPA_PLATFORM=xcb".
        if (value && *value)
            named += (named.empty() ? "" : ", ") + std::string(name) + '=' + value;
    }
    std::string message = "kld-testbench: the display could not be opened (" + named + ").\n" + kNeedsDisplay;
    if (!details.empty()) {
        message += "What Qt reported:\n";
        for (const std::string &line : details)
            message += "  " + line + '\n';
    }
    return message;
}

// Qt takes a plain function as message handler, so handle() finds its guard through
// g_openingGuard. The pointer is set before the handler is installed, and it has room for one
// guard at a time.
DisplayOpenGuard::DisplayOpenGuard()
{
    g_openingGuard = this;
    m_previous = qInstallMessageHandler(&DisplayOpenGuard::handle);
}

void DisplayOpenGuard::finish()
{
    // The destructor calls this again after an explicit finish(), and the second call must not
    // reinstall the old handler.
    if (m_finished)
        return;
    m_finished = true;
    // The earlier handler must be back before the replay below; otherwise the replayed messages
    // would come round to handle() again instead of being printed.
    qInstallMessageHandler(m_previous);
    g_openingGuard = nullptr;
    for (const Held &held : m_held) {
        const QMessageLogger log(nullptr, 0, nullptr, held.category.constData());
        switch (held.type) {
        case QtDebugMsg:
            log.debug().noquote() << held.text;
            break;
        case QtInfoMsg:
            log.info().noquote() << held.text;
            break;
        case QtWarningMsg:
            log.warning().noquote() << held.text;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            log.critical().noquote() << held.text;
            break;
        }
    }
    m_held.clear();
}

void DisplayOpenGuard::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    DisplayOpenGuard *guard = g_openingGuard;
    if (!guard)
        return;
    // Qt's words when no platform plugin could be started, the only fatal message it has while
    // the application is built.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::vector<std::string> details;
        for (const Held &held : guard->m_held) {
            // Only a named category is put before the text; "default" is what Qt calls messages
            // logged without one.
            const bool named = !held.category.isEmpty() && held.category != "default";
            details.push_back((named ? held.category.toStdString() + ": " : std::string()) + held.text.toStdString());
        }
        const std::string message = displayNotOpenedMessage(environmentVariable, details);
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
        // Ends the process here, without destructors or exit handlers, so control never returns to
        // Qt, which would abort after a fatal message.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) { // anything else fatal goes Qt's way
        guard->m_previous(type, context, text);
        return;
    }
    // The category is copied because the context's pointers need not outlive this call, while the
    // entry waits until finish() replays it or a failure lists it.
    guard->m_held.push_back({type, QByteArray(context.category), text});
}

EndOnSignals::EndOnSignals(std::function<void()> end) : m_end(std::move(end))
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("kld-testbench: no pipe for the end on INT, TERM and HUP (%s); they end the program at once",
                 std::strerror(errno));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { arrived(); });
    g_endPipe = m_pipe[1];
    struct sigaction action = {};
    action.sa_handler = noteEndingSignal;
    // Restarted: the calls a signal interrupts go on, and the loop ends the program after them.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        sigaction(signal, &action, nullptr);
}

EndOnSignals::~EndOnSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        sigaction(signal, &action, nullptr);
    g_endPipe = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void EndOnSignals::arrived()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    while ((got = ::read(m_pipe[0], numbers, sizeof numbers)) > 0)
        if (m_signal == 0)
            m_signal = numbers[0];
    if (m_signal && m_end)
        m_end();
}
