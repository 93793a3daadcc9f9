// poll() on the descriptor and the stop request's pipe together, then the read or write it allows.
#include "cli/descriptor_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
enum class Ready { Yes, Stopped, Failed };

// Waits for `events` on `fd`, or the stop request. A descriptor that is always ready (a regular
// file) returns at once.
Ready waitFor(int fd, short events, const StopRequest &stop, int &error)
{
    for (;;) {
        if (stop.requested())
            return Ready::Stopped;
        pollfd fds[2] = {{fd, events, 0}, {stop.wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, stop.wakeFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue; // the flag is looked at again
        if (n < 0) {
            error = errno;
            return Ready::Failed;
        }
        if (stop.wakeFd >= 0 && fds[1].revents)
            return Ready::Stopped;
        if (fds[0].revents & POLLNVAL) {
            error = EBADF;
            return Ready::Failed;
        }
        if (fds[0].revents) // ready, at its end (POLLHUP) or failed (POLLERR): the call says which
            return Ready::Yes;
    }
}
} // namespace

ReadResult readSome(int fd, const StopRequest &stop, char *buffer, size_t size, size_t &got, int &error)
{
    got = 0;
    for (;;) {
        switch (waitFor(fd, POLLIN, stop, error)) {
        case Ready::Stopped:
            return ReadResult::Stopped;
        case Ready::Failed:
            return ReadResult::Failed;
        case Ready::Yes:
            break;
        }
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0) {
            got = size_t(n);
            return ReadResult::Data;
        }
        if (n == 0)
            return ReadResult::End;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue; // nothing there after all: wait again
        error = errno;
        return ReadResult::Failed;
    }
}

bool writeAll(int fd, const StopRequest &stop, std::string_view bytes, int &error)
{
    // A pipe takes at least PIPE_BUF bytes without blocking once poll() says it takes any.
    constexpr size_t Piece = 4096;
    while (!bytes.empty()) {
        switch (waitFor(fd, POLLOUT, stop, error)) {
        case Ready::Stopped:
            error = EINTR;
            return false;
        case Ready::Failed:
            return false;
        case Ready::Yes:
            break;
        }
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), Piece));
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

int openForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool DescriptorOutput::flushBuffer()
{
    const std::string_view pending(pbase(), size_t(pptr() - pbase()));
    setp(m_buffer, m_buffer + sizeof m_buffer);
    if (m_error)
        return false;
    return writeAll(m_fd, m_stop, pending, m_error);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c)
{
    if (!flushBuffer())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int DescriptorOutput::sync() { return flushBuffer() ? 0 : -1; }
