// The failing in-place rewrite calls: pwrite and posix_fallocate over the real file.
#include "support/fake_file_writes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Stands in for the in-place rewrite calls, passing them to the real file until the shared
// FakeFileWrites state says to fail; its failed flag divides the counted forward writes from the
// restoring ones.
ssize_t writeAt(int fd, const void *data, size_t size, off_t offset)
{
    FakeFileWrites &fake = fakeFileWrites();
    if (fake.failed && fake.restoreErrno) {
        errno = fake.restoreErrno;
        return -1;
    }
    if (!fake.failed && fake.passed >= fake.failAfter) {
        fake.failed = true;
        errno = fake.failErrno;
        return -1;
    }
    // With failAfter 10 and passed 6, a write of 8 bytes is cut to 4 and the next one fails.
    // Restoring writes then go at full size, uncounted.
    const size_t take = fake.failed ? size : std::min(size, fake.failAfter - fake.passed);
    const ssize_t n = ::pwrite(fd, data, take, offset);
    if (n > 0 && !fake.failed)
        fake.passed += size_t(n);
    return n;
}

int reserve(int fd, off_t offset, off_t length)
{
    const int error = fakeFileWrites().reserveErrno;
    return error ? error : ::posix_fallocate(fd, offset, length);
}
} // namespace

FakeFileWrites &fakeFileWrites()
{
    static FakeFileWrites fake;
    return fake;
}

const InPlaceCalls &fakeInPlaceCalls()
{
    static const InPlaceCalls calls{writeAt, reserve};
    return calls;
}
