// The program's process-wide set-up, made before any window exists: SIGXFSZ, the display checks, the end on INT, TERM and HUP.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// Ignores SIGXFSZ. Under a file-size limit (ulimit -f) the system would otherwise end the process
// the moment a font file or a recording reached the limit, losing the unsaved drawing; ignored,
// that write fails with EFBIG ("File too large") and the window says so.
void setUpProcess();

// Looks up an environment variable (nullptr when unset).
using EnvironmentLookup = std::function<const char *(const char *)>;

// Whether a window system can be reached: a display named by DISPLAY, WAYLAND_DISPLAY or
// WAYLAND_SOCKET, or a platform chosen with QT_QPA_PLATFORM.
bool displayAvailable(const EnvironmentLookup &variable);
bool displayAvailable();

// What the program prints on standard error before it ends with status 1 when no display is named.
std::string noDisplayMessage();
// The same when a display is named but cannot be opened: the variables that name it, then what
// Qt's platform plugins reported on the way (`details`, one line each).
std::string displayNotOpenedMessage(const EnvironmentLookup &variable, const std::vector<std::string> &details);

// Held while the QApplication is built. A display that is named but cannot be opened (a DISPLAY
// left from an ended session or a closed SSH tunnel, an X server refusing us, a Wayland socket
// gone, a platform plugin not installed) makes Qt abort; so does any other failure of its platform
// plugin. Whatever the cause, Qt itself has tried exactly what it would use: on that failure the
// program prints displayNotOpenedMessage() and ends with status 1 instead. Qt's warnings on the
// way are held back, and passed on as usual once finish() finds the application built.
class DisplayOpenGuard
{
public:
    DisplayOpenGuard();
    ~DisplayOpenGuard() { finish(); }
    DisplayOpenGuard(const DisplayOpenGuard &) = delete;
    DisplayOpenGuard &operator=(const DisplayOpenGuard &) = delete;

    // The application is built: messages go their usual way again.
    void finish();

private:
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler m_previous = nullptr;
    std::vector<Held> m_held;
    bool m_finished = false;
};

// Ends the program as Exit does when INT, TERM or HUP arrives (Ctrl-C in its terminal, the end of
// the session at logout, a closed terminal or SSH connection), instead of the system ending it
// with a USB adapter claimed and its serial driver detached, GPIO lines held and a recording cut
// off. The handler only writes the signal's number into a pipe; the event loop reads it there and
// calls `end` between two events, so a register write under way finishes first, and the end then
// goes the way Exit's does: the recording closed whole, the hardware let go. Every later signal
// finds the end under way. Made once the application exists, before any hardware is opened; the
// three signals are caught while it lives.
class EndOnSignals
{
public:
    explicit EndOnSignals(std::function<void()> end);
    ~EndOnSignals();
    EndOnSignals(const EndOnSignals &) = delete;
    EndOnSignals &operator=(const EndOnSignals &) = delete;

    // The first of the three that arrived, or 0.
    int signal() const { return m_signal; }
    // The program's exit status: 128 and the signal's number after one, as a shell reports a
    // program a signal ended (130 for Ctrl-C, 143 for TERM, 129 for HUP); `status` otherwise.
    int exitStatus(int status) const { return m_signal ? 128 + m_signal : status; }

private:
    void arrived();

    std::function<void()> m_end;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_signal = 0;
};
