// What every capture reader's fuzz target checks: any bytes read to an end with changes in order.
#pragma once

#include "core/replay/capture_stream.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace CaptureFuzzing
{

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The bytes as a file in memory, read from its start: the readers see a regular file.
inline int memoryFile(std::string_view bytes)
{
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    require(fd >= 0);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        require(n > 0);
        at += size_t(n);
    }
    require(::lseek(fd, 0, SEEK_SET) == 0);
    return fd;
}

// Reads `reader` to its end `span` changes a call, checking each change; returns a digest of them.
inline uint64_t readChecked(CaptureReader &reader, size_t span)
{
    const size_t channels = reader.header().channels.size();
    require(channels > 0);
    std::unique_ptr<LevelChange[]> block(new LevelChange[span]);
    uint64_t digest = 1469598103934665603ull;
    int64_t last = INT64_MIN;
    for (;;) {
        const size_t n = reader.read({block.get(), span});
        require(n <= span);
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i) {
            const LevelChange &c = block[i];
            require(c.channel < channels);
            require(uint8_t(c.level) <= uint8_t(Level::Released));
            require(c.time >= last);
            last = c.time;
            for (const uint64_t part : {uint64_t(c.time), uint64_t(c.channel), uint64_t(c.level)})
                digest = (digest ^ part) * 1099511628211ull;
        }
    }
    require(reader.lastTime() >= last || last == INT64_MIN);
    require(!reader.stopped());
    if (reader.problem())
        require(!reader.problem()->reason.empty());
    return digest ^ (reader.problem() ? 1 : 0);
}

// Opens the capture twice with `open(&problem)` and reads it a change at a time, then 997 at a
// time: it must open both times (or refuse both times, with a reason) and give the same changes.
template <class Open> void requireSameWhateverTheSpan(Open open)
{
    const size_t spans[2] = {1, 997};
    bool opened[2] = {};
    uint64_t digests[2] = {};
    for (int i = 0; i < 2; ++i) {
        CaptureProblem problem;
        const std::unique_ptr<CaptureReader> reader = open(&problem);
        opened[i] = reader != nullptr;
        if (reader)
            digests[i] = readChecked(*reader, spans[i]);
        else
            require(!problem.reason.empty());
    }
    require(opened[0] == opened[1] && digests[0] == digests[1]);
}

} // namespace CaptureFuzzing
