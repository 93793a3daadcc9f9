// Reading and writing file descriptors so that a request to stop (INT, TERM, HUP) ends any wait at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

// The user's request to stop: the flag the signal handler sets, and a descriptor that becomes
// readable at the same moment (a pipe the handler writes to), so a wait in poll() ends with it. A
// wait never relies on a read or write being cut short by the signal (EINTR): the signal may come
// just before the call blocks.
struct StopRequest {
    const std::atomic<bool> *flag = nullptr;
    int wakeFd = -1; // -1: only the flag (tests that set it themselves)
    bool requested() const { return flag && flag->load(std::memory_order_relaxed); }
};

enum class ReadResult { Data, End, Stopped, Failed };

// Waits until `fd` has bytes or its end, or a stop is requested, and reads what is there (at most
// `size` bytes) into `buffer`: `got` bytes, or on Failed the errno in `error`. `fd` may be
// blocking (standard input) or not.
ReadResult readSome(int fd, const StopRequest &stop, char *buffer, size_t size, size_t &got, int &error);

// Writes all of `bytes` to `fd`, waiting while it takes no more (a full pipe) until a stop is
// requested. False when a stop came first (`error` EINTR) or a write failed (`error` its errno).
bool writeAll(int fd, const StopRequest &stop, std::string_view bytes, int &error);

// Opens `path` for reading without waiting for a named pipe's writer (the wait is the reads').
// -1 and errno on failure.
int openForReading(const std::string &path);

// Standard output as a stream buffer: written with writeAll() when flushed (or full), so a full
// pipe never holds the program past a stop request, and the reason of a failed write is kept.
// Once a write has failed, nothing more is written.
class DescriptorOutput : public std::streambuf
{
public:
    DescriptorOutput(int fd, StopRequest stop) : m_fd(fd), m_stop(stop) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    // The errno of the write that failed (EINTR: a stop came first); 0 while none has.
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool flushBuffer();

    int m_fd;
    StopRequest m_stop;
    int m_error = 0;
    char m_buffer[16 * 1024];
};
