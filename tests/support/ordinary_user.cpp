// A child process that gives up root before it runs a file operation, and hands back its outcome through a pipe.
#include "support/ordinary_user.h"

#include <QFile>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

bool runningAsRoot() { return ::geteuid() == 0; }

bool giveToOrdinaryUser(const QString &path)
{
    // As root, lchown changes a link itself and not the file it points to. For any other user
    // nothing is called and the answer is true.
    return !runningAsRoot() || ::lchown(QFile::encodeName(path).constData(), OrdinaryUser, OrdinaryUser) == 0;
}

std::optional<std::string> asOrdinaryUser(const std::function<std::string()> &operation)
{
    if (!runningAsRoot())
        return operation();
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The order matters: once setuid has given root up, the process may no longer change its
        // groups or group id, so those go first.
        if (::setgroups(0, nullptr) != 0 || ::setgid(OrdinaryUser) != 0 || ::setuid(OrdinaryUser) != 0)
            ::_exit(2);
        // _exit ends the child without running the exit handlers and buffer flushes it inherited
        // from the test process.
        const std::string out = operation();
        ::_exit(::write(fds[1], out.data(), out.size()) == ssize_t(out.size()) ? 0 : 3);
    }
    ::close(fds[1]);
    // Reading to the end comes before waitpid, since a child with more output than the pipe holds
    // blocks until someone reads.
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return got;
}
