// A capture's bytes read from a descriptor in blocks, the wait for a pipe ended by the caller's stop flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class InputBlocks
{
public:
    // The most bytes one read() asks the system for: the readers' block size.
    static constexpr size_t BlockBytes = size_t(64) << 10;
    // How long one wait for a pipe's next bytes lasts before the stop flag is looked at again: the
    // bound on a stop signal that arrives just before the wait begins (one during it ends it).
    static constexpr int StopCheckMs = 100;

    enum class Status { Reading, End, Stopped, Failed };

    // Reads `fd`; closes it at the end when `owned`. `stop` may be null.
    InputBlocks(int fd, bool owned, const std::atomic<bool> *stop);
    ~InputBlocks();
    InputBlocks(const InputBlocks &) = delete;
    InputBlocks &operator=(const InputBlocks &) = delete;

    // Puts up to `capacity` bytes at `into`: those put back first, else what the input has now (at
    // most BlockBytes), waiting while it has nothing. 0 at the end, when stopped or on a failure.
    size_t read(char *into, size_t capacity);
    // Bytes that read() hands out again before any new input (what format detection looked at).
    void putBack(std::string bytes)
    {
        m_putBack = std::move(bytes);
        m_putBackAt = 0;
    }

    Status status() const { return m_status; }
    int error() const { return m_error; } // errno of a failure
    std::string errorText() const; // "cannot read the input: <reason>"
    int fd() const { return m_fd; }
    bool isSeekable() const { return m_seekable; }

private:
    bool waitForInput();

    int m_fd;
    bool m_owned;
    const std::atomic<bool> *m_stop;
    bool m_regular = false;
    bool m_seekable = false;
    Status m_status = Status::Reading;
    int m_error = 0;
    std::string m_putBack;
    size_t m_putBackAt = 0;
};
