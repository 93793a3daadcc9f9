// A scoped file-size limit (RLIMIT_FSIZE) for the tests of what a full disk does to a write.
#pragma once

#include <sys/resource.h>

// While it lives, files this process writes may not grow beyond `bytes`. With the program's own
// set-up (SIGXFSZ ignored) a write past it fails with "File too large".
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
};
