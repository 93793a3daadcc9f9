// Replacing a file's whole content so that a write that cannot complete never loses the earlier one: the font file and the saved hardware choices.
#pragma once

#include "core/files/in_place_write.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

struct SafeReplaceOptions {
    // The mode a new file is created with (the umask applies); a file that exists keeps its own.
    mode_t newFileMode = 0666;
    // Creates the missing folders of the path; otherwise a missing folder is the failure.
    bool createFolders = false;
    // The system calls of the in-place rewrite (tests pass failing ones).
    const InPlaceCalls *inPlaceCalls = &systemInPlaceCalls();
};

// How a replace ended.
struct SafeReplaceResult {
    // What a failed replace left at the path.
    enum class Left {
        NoFile, // there was no file, and none was created
        EarlierFile, // the earlier file, unchanged
        NotAFile, // something other than a regular file (a pipe, a device...), untouched
        // Rewritten in place, the write failed part-way and the earlier content was put back.
        Restored,
        // Rewritten in place, the write failed part-way after `bytesWritten` bytes and the earlier
        // content could not be put back (`restoreReason`): the file is damaged.
        Incomplete,
    };

    bool ok = true;
    std::string reason; // the system's words for `error`, or a plain one of our own
    int error = 0; // errno behind `reason`; 0 for a reason of our own
    Left left = Left::NoFile;
    std::string failedPath; // what the failure concerns: the file written, or a folder it needed
    // The step that failed, in words: "creating the folder", "creating a file beside it",
    // "writing", "rewriting in place"; empty when nothing was attempted (the path refused).
    const char *step = "";
    bool inPlace = false; // the file was being rewritten in place
    size_t bytesWritten = 0;
    std::string restoreReason;
};

// Replaces the regular file at `path` (where a symbolic link points, the link kept) with
// `content`. Anything else at the path (a named pipe, a device, a directory) is left alone and
// reported, and so is a file the user may not write. Where the folder takes new files, the content
// goes to a new file beside the old one, reaches the disk, and only then takes its place, with the
// earlier file's mode: a failure leaves the earlier file as it was and nothing beside it. Where
// the folder takes no new file but the file may be written, it is rewritten in place
// (rewriteInPlace), keeping its owner and hard links: a file-size limit or a full disk then fails
// before any byte changes, and a write that still fails part-way puts the earlier bytes back.
SafeReplaceResult replaceFileSafely(const std::string &path, std::string_view content,
                                    const SafeReplaceOptions &options = {});
