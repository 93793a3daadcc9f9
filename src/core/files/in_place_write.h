// Rewriting a file in place without losing it when the rewrite fails.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

// The system calls a rewrite makes where a failure can strike, passed in so that tests can make
// one fail; every other use takes the real ones.
struct InPlaceCalls {
    // pwrite(2).
    ssize_t (*writeAt)(int fd, const void *data, size_t size, off_t offset);
    // posix_fallocate(3): 0, or the error number.
    int (*reserve)(int fd, off_t offset, off_t length);
};
const InPlaceCalls &systemInPlaceCalls();

// How a rewrite ended. `error` is why it failed, `restoreError` why the earlier bytes could not be
// put back (errno values).
struct InPlaceResult {
    enum class Outcome {
        Written, // the file holds the new content
        Unchanged, // failed before any byte of the file changed
        Restored, // failed part-way; the earlier content is back, byte for byte
        NotRestored, // failed part-way and the earlier content could not be put back
    };
    Outcome outcome = Outcome::Written;
    int error = 0;
    int restoreError = 0;
    size_t bytesWritten = 0; // of the new content, when NotRestored
};

// Replaces the content of the regular file open read-write on `fd` with `content`, keeping the file
// itself (its owner, mode and hard links): for a folder that takes no new file beside it. A
// file-size limit or a full disk fails before any byte changes: the length is checked against the
// limit and reserved first. The bytes about to be overwritten are read first, and if a write still
// fails they are put back and the file's earlier length restored.
InPlaceResult rewriteInPlace(int fd, std::string_view content, const InPlaceCalls &calls = systemInPlaceCalls());
