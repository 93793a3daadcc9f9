// The program's own small files: their folder under the user's configuration, and a bounded read of a regular file only.
#include "core/files/small_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace
{
// Why `st` is no file to read (Read when it is one).
SmallFile::Outcome kindOf(const struct stat &st, size_t maxBytes, SmallFile &file)
{
    // Type before size: st_size is a meaningful length to compare with the limit only once the
    // file is known to be regular.
    if (!S_ISREG(st.st_mode)) {
        file.mode = st.st_mode;
        return SmallFile::Outcome::NotRegular;
    }
    if (st.st_size > off_t(maxBytes)) {
        file.size = st.st_size;
        return SmallFile::Outcome::TooLarge;
    }
    return SmallFile::Outcome::Read;
}

SmallFile failed(int error)
{
    SmallFile file;
    file.outcome = SmallFile::Outcome::Failed;
    file.error = error;
    return file;
}
} // namespace

std::string configFilePath(const std::string &name)
{
    std::string config;
    // An unset, empty or relative value falls through to the next source. If none of them serves,
    // `config` stays empty and the path starts at "/kld-testbench/".
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        config = std::string(home) + "/.config";
    else if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        config = std::string(pw->pw_dir) + "/.config";
    return config + "/kld-testbench/" + name;
}

SmallFile readSmallFile(const std::string &path, size_t maxBytes)
{
    SmallFile file;
    struct stat st {
    };
    // `file` still has its default outcome here, Missing.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? file : failed(errno);
    // kindOf also stores the mode or size in `file`. Read is set before any byte is in, so later
    // errors return a fresh result from failed() instead.
    if ((file.outcome = kindOf(st, maxBytes, file)) != SmallFile::Outcome::Read)
        return file;
    // If a pipe has taken the path since the stat, O_NONBLOCK lets the open return at once, and
    // the fstat below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if ((file.outcome = kindOf(st, maxBytes, file)) != SmallFile::Outcome::Read) {
        ::close(fd);
        return file;
    }
    // The extra byte tells a full file from an oversized one: with a limit of 100, 100 bytes read
    // are the whole file, 101 are too many.
    file.text.resize(maxBytes + 1);
    size_t got = 0;
    while (got < file.text.size()) {
        const ssize_t n = ::read(fd, file.text.data() + got, file.text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > maxBytes) {
        file.outcome = SmallFile::Outcome::TooLarge;
        file.size = (long long)got;
        // Makes the resize below drop the partial text.
        got = 0;
    }
    file.text.resize(got);
    return file;
}
