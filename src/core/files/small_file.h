// The program's own small files (the saved hardware choices, the remembered mappings): where they are kept, and one read whole with its kind and size checked first.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// $XDG_CONFIG_HOME/kld-testbench/`name`, where XDG_CONFIG_HOME defaults to ~/.config (HOME, else
// the user's home directory as the password database gives it).
std::string configFilePath(const std::string &name);

// What reading a small file found.
struct SmallFile {
    enum class Outcome {
        Read, // `text` is the whole file
        Missing, // nothing at the path, or its folder is missing
        NotRegular, // something other than a regular file, of type `mode`; not read
        TooLarge, // more than the limit (`size` bytes, or more); not kept
        Failed, // a system call failed with `error`
    };
    Outcome outcome = Outcome::Missing;
    std::string text;
    mode_t mode = 0;
    long long size = 0;
    int error = 0;
};

// The regular file at `path`, if it holds at most `maxBytes`. It never blocks or reads without
// end: the path is looked at before it is opened (a named pipe would block the open, a device
// never end) and what was opened is looked at again (it may have been replaced in between); the
// read stops one byte past the limit (the file grew since it was looked at).
SmallFile readSmallFile(const std::string &path, size_t maxBytes);
