// Plain-words names for the kinds of file that are not regular files, and for a file's folder that is gone.
#include "core/files/file_kind.h"

#include <cerrno>
#include <sys/stat.h>

std::string notRegularFileReason(mode_t mode)
{
    // The S_IS macros look only at the type bits, so permission bits in `mode` do not matter. A
    // regular file would also end in the last branch, so callers test S_ISREG first.
    const char *kind = S_ISFIFO(mode)   ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a directory"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "an unknown kind of file";
    return std::string("Not a regular file (") + kind + ")";
}

std::optional<std::string> missingFolderReason(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "a/b" gives "a", "b" gives "." and "/b" gives "/"; without the case for slash 0 the folder
    // would be an empty path, which stat refuses with ENOENT.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st = {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? std::optional<std::string>("Its folder does not exist") : std::nullopt;
    if (st.st_nlink == 0)
        return "Its folder has been deleted";
    return std::nullopt;
}
