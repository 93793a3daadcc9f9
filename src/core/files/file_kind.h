// What the user is told when a path names something other than a regular file.
#pragma once

#include <string>
#include <sys/types.h>

// "Not a regular file (a named pipe)" and the like, for a file of type `mode`. The font file and
// recordings are read and written as regular files only: a pipe would block the window and a
// device would never end.
std::string notRegularFileReason(mode_t mode);
