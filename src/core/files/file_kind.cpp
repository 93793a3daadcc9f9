// Plain-words names for the kinds of file that are not regular files.
#include "core/files/file_kind.h"

#include <sys/stat.h>

std::string notRegularFileReason(mode_t mode)
{
    const char *kind = S_ISFIFO(mode)   ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a directory"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "an unknown kind of file";
    return std::string("Not a regular file (") + kind + ")";
}
