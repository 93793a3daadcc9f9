// In-place rewrite calls that fail on demand: a full disk at the reservation or part-way, and a
// disk that then refuses to take the earlier bytes back.
#pragma once

#include "core/files/in_place_write.h"

#include <cstddef>
#include <cstdint>

// What the fake calls do; reset with `fakeFileWrites() = {}`. Writes go to the real file until
// they fail.
struct FakeFileWrites {
    int reserveErrno = 0; // the reservation fails with this
    size_t failAfter = SIZE_MAX; // writes stop after this many bytes (a short write) …
    int failErrno = 0; // … and the next one fails with this
    int restoreErrno = 0; // once a write has failed, every later one fails with this
    size_t passed = 0; // bytes written so far
    bool failed = false; // a write has failed
};
FakeFileWrites &fakeFileWrites();
const InPlaceCalls &fakeInPlaceCalls();
