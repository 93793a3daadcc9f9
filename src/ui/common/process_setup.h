// The program's process-wide set-up, made before any window exists.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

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
