// In-place rewrite: limit check, reservation, the earlier bytes kept and put back on failure.
#include "core/files/in_place_write.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Outcome = InPlaceResult::Outcome;

// Writes all of `bytes` at `offset`; 0, or the error number.
int writeAll(int fd, std::string_view bytes, off_t offset, const InPlaceCalls &calls, size_t *done = nullptr)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = calls.writeAt(fd, bytes.data() + written, bytes.size() - written, offset + off_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += size_t(n);
        if (done)
            *done = written;
    }
    return 0;
}

// Gives the file back its earlier length; 0, or the error number.
int restoreLength(int fd, off_t length)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return errno;
    return st.st_size == length || ::ftruncate(fd, length) == 0 ? 0 : errno;
}

// After a failure part-way: the earlier bytes and length back, and on the disk.
InPlaceResult putBack(int fd, std::string_view earlier, off_t length, int error, size_t written,
                      const InPlaceCalls &calls)
{
    int restoreError = writeAll(fd, earlier, 0, calls);
    if (!restoreError)
        restoreError = restoreLength(fd, length);
    if (!restoreError && ::fsync(fd) != 0)
        restoreError = errno;
    if (restoreError)
        return {Outcome::NotRestored, error, restoreError, written};
    return {Outcome::Restored, error};
}
} // namespace

const InPlaceCalls &systemInPlaceCalls()
{
    static const InPlaceCalls calls{::pwrite, ::posix_fallocate};
    return calls;
}

InPlaceResult rewriteInPlace(int fd, std::string_view content, const InPlaceCalls &calls)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return {Outcome::Unchanged, errno};
    const off_t oldLength = st.st_size;
    const off_t newLength = off_t(content.size());

    // The kernel refuses any byte past the file-size limit, also over bytes the file already has:
    // a longer content would fail part-way.
    rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(newLength) > limit.rlim_cur)
        return {Outcome::Unchanged, EFBIG};

    // The bytes the new content covers, to put back if a write fails.
    std::string earlier(size_t(std::min(oldLength, newLength)), '\0');
    size_t got = 0;
    while (got < earlier.size()) {
        const ssize_t n = ::pread(fd, earlier.data() + got, earlier.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Outcome::Unchanged, errno};
        if (n == 0)
            break; // shorter than it was a moment ago
        got += size_t(n);
    }
    earlier.resize(got);

    // A full disk refuses the reservation; existing bytes never change by it.
    if (newLength > 0) {
        const int reserveError = calls.reserve(fd, 0, newLength);
        if (reserveError && reserveError != EOPNOTSUPP && reserveError != ENOSYS) {
            // A reservation that failed part-way may have lengthened the file.
            if (const int lengthError = restoreLength(fd, oldLength))
                return {Outcome::NotRestored, reserveError, lengthError, 0};
            return {Outcome::Unchanged, reserveError};
        }
    }

    size_t written = 0;
    if (const int error = writeAll(fd, content, 0, calls, &written))
        return putBack(fd, earlier, oldLength, error, written, calls);
    // Where the disk reports a failure only when the data is flushed, it reports it here, while
    // the earlier bytes past the new length are still there.
    if (::fsync(fd) != 0)
        return putBack(fd, earlier, oldLength, errno, written, calls);
    if (oldLength > newLength && ::ftruncate(fd, newLength) != 0)
        return putBack(fd, earlier, oldLength, errno, written, calls);
    return {};
}
