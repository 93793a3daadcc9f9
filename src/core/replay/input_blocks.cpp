// Block reads from a file or pipe; a pipe's wait polls so that a signal or the stop flag ends it.
#include "core/replay/input_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

InputBlocks::InputBlocks(int fd, bool owned, const std::atomic<bool> *stop) : m_fd(fd), m_owned(owned), m_stop(stop)
{
    struct stat st = {};
    m_regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    m_seekable = m_regular && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

InputBlocks::~InputBlocks()
{
    if (m_owned && m_fd >= 0)
        ::close(m_fd);
}

std::string InputBlocks::errorText() const { return std::string("cannot read the input: ") + std::strerror(m_error); }

bool InputBlocks::waitForInput()
{
    // A regular file always has its bytes; a pipe, terminal or socket is waited for in slices.
    if (m_regular)
        return true;
    for (;;) {
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            m_status = Status::Stopped;
            return false;
        }
        pollfd p = {m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, StopCheckMs);
        if (n > 0)
            return true; // readable, or hung up / in error: read() tells which
        if (n < 0 && errno != EINTR) {
            m_status = Status::Failed;
            m_error = errno;
            return false;
        }
    }
}

size_t InputBlocks::read(char *into, size_t capacity)
{
    if (capacity == 0)
        return 0;
    // Bytes put back come first, also when the input has ended since they were read.
    if (m_putBackAt < m_putBack.size()) {
        const size_t n = std::min(capacity, m_putBack.size() - m_putBackAt);
        std::memcpy(into, m_putBack.data() + m_putBackAt, n);
        m_putBackAt += n;
        if (m_putBackAt == m_putBack.size())
            std::string().swap(m_putBack);
        return n;
    }
    if (m_status != Status::Reading)
        return 0;
    capacity = std::min(capacity, BlockBytes);
    for (;;) {
        if (!waitForInput())
            return 0;
        const ssize_t n = ::read(m_fd, into, capacity);
        if (n > 0)
            return size_t(n);
        if (n == 0) {
            m_status = Status::End;
            return 0;
        }
        // Interrupted: the loop looks at the stop flag before it waits again.
        if (errno == EINTR || errno == EAGAIN)
            continue;
        m_status = Status::Failed;
        m_error = errno;
        return 0;
    }
}
