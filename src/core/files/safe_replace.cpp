// The safe replace: a new file beside the old one renamed into its place, or an in-place rewrite where the folder takes no new file.
#include "core/files/safe_replace.h"

#include "core/files/file_kind.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Left = SafeReplaceResult::Left;

std::string systemReason(int error) { return std::generic_category().message(error); }

SafeReplaceResult failure(const std::string &path, int error, Left left, std::string reason = {}, const char *step = "")
{
    SafeReplaceResult r;
    r.step = step;
    r.ok = false;
    r.error = error;
    r.reason = reason.empty() ? systemReason(error) : std::move(reason);
    r.left = left;
    r.failedPath = path;
    return r;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates each missing folder of `dir`; 0, or the error number.
int makeFolders(const std::string &dir)
{
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            return 0;
    }
}

// The path `path` stands for when it is a symbolic link: the content is written where the link
// points, and the link stays.
std::string target(const std::string &path)
{
    char resolved[PATH_MAX];
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Whether the folder of `path` refuses this process a new file while the file there takes writes.
bool onlyWritableInPlace(const std::string &path)
{
    return ::faccessat(AT_FDCWD, folderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES
           && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Closes a descriptor however the replace returns.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

SafeReplaceResult rewrite(const std::string &path, std::string_view content, const InPlaceCalls &calls)
{
    // Read as well as written: the bytes the new ones replace are kept until those are all in.
    const Descriptor file{::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
    struct stat st = {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0)
        return failure(path, errno, Left::EarlierFile, {}, "rewriting in place");
    if (!S_ISREG(st.st_mode)) // replaced by something else since it was looked at
        return failure(path, 0, Left::NotAFile, notRegularFileReason(st.st_mode));
    const InPlaceResult result = rewriteInPlace(file.fd, content, calls);
    SafeReplaceResult r;
    switch (result.outcome) {
    case InPlaceResult::Outcome::Written:
        break;
    case InPlaceResult::Outcome::Unchanged:
        r = failure(path, result.error, Left::EarlierFile);
        break;
    case InPlaceResult::Outcome::Restored:
        r = failure(path, result.error, Left::Restored);
        break;
    case InPlaceResult::Outcome::NotRestored:
        r = failure(path, result.error, Left::Incomplete);
        r.bytesWritten = result.bytesWritten;
        r.restoreReason = systemReason(result.restoreError);
        break;
    }
    r.inPlace = true;
    if (!r.ok)
        r.step = "rewriting in place";
    return r;
}

// A new file beside `path`, created with `mode` (the umask applies) under a name nothing has.
int createBeside(const std::string &path, mode_t mode, std::string &name)
{
    static std::atomic<unsigned> count{0};
    for (int attempt = 0;; ++attempt) {
        name = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || attempt == 100)
            return fd;
    }
}

SafeReplaceResult replaceBeside(const std::string &path, std::string_view content, bool existed,
                                const struct stat &before, mode_t newFileMode)
{
    const Left untouched = existed ? Left::EarlierFile : Left::NoFile;
    std::string temp;
    const int fd = createBeside(path, existed ? 0600 : newFileMode, temp);
    if (fd < 0)
        return failure(path, errno, untouched, {}, "creating a file beside it");
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return failure(path, error, untouched, {}, "writing");
    };
    // The earlier file's mode, before any byte of it is in: the new file takes its place whole.
    if (existed && ::fchmod(fd, before.st_mode & 07777) != 0)
        return failed(errno);
    size_t done = 0;
    while (done < content.size()) {
        // After a short write (a full disk, a file-size limit) the next one fails with the reason.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
    // Where the disk reports a failure only when the data is flushed, it reports it here, before
    // the new file has taken the earlier one's place.
    if (::fsync(fd) != 0)
        return failed(errno);
    struct stat written = {};
    if (::fstat(fd, &written) != 0)
        return failed(errno);
    if (written.st_size != off_t(content.size())) {
        ::close(fd);
        ::unlink(temp.c_str());
        return failure(path, 0, untouched,
                       "The new file came out " + std::to_string(written.st_size) + " bytes long instead of "
                           + std::to_string(content.size()),
                       "writing");
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure(path, error, untouched, {}, "writing");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure(path, error, untouched, {}, "putting the new file in place");
    }
    return {};
}
} // namespace

SafeReplaceResult replaceFileSafely(const std::string &path, std::string_view content,
                                    const SafeReplaceOptions &options)
{
    const std::string file = target(path);
    if (options.createFolders) {
        if (const int error = makeFolders(folderOf(file)))
            return failure(folderOf(file), error, Left::NoFile, {}, "creating the folder");
    } else if (const std::optional<std::string> folder = missingFolderReason(file)) {
        return failure(file, 0, Left::NoFile, *folder);
    }
    // Only a regular file is replaced: a pipe would block the write, and a link to a device would
    // be followed to the device's own folder.
    struct stat before = {};
    const bool existed = ::stat(file.c_str(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode))
        return failure(file, 0, Left::NotAFile, notRegularFileReason(before.st_mode));
    // A file the user may not write is not replaced behind that choice.
    if (existed && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return failure(file, errno, Left::EarlierFile, "The existing file is not writable", "writing");
    // A folder that takes no new file but holds one the user may write: rewrite that one in place.
    if (existed && onlyWritableInPlace(file))
        return rewrite(file, content, *options.inPlaceCalls);
    return replaceBeside(file, content, existed, before, options.newFileMode);
}
