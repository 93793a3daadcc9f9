// What the user is told when a path names something other than a regular file.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// "Not a regular file (a named pipe)" and the like, for a file of type `mode`. The font file and
// recordings are read and written as regular files only: a pipe would block the window and a
// device would never end.
std::string notRegularFileReason(mode_t mode);

// Why the folder of the file at `path` cannot hold it, when it is the folder that is missing: "Its
// folder does not exist", or "Its folder has been deleted" (a deleted folder can still be the
// current one). Nothing when the folder is there, or when looking at it failed otherwise.
std::optional<std::string> missingFolderReason(const std::string &path);
