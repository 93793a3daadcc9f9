// Opening a capture file or stream: the format found from its content, the reader for it.
#pragma once

#include "core/replay/capture_stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Where a capture comes from: a file by its path, or an open descriptor (standard input, a pipe).
struct CaptureSource {
    std::string path; // used when `fd` is negative
    int fd = -1; // read, never closed (the caller's)

    static CaptureSource file(std::string path) { return {std::move(path), -1}; }
    static CaptureSource descriptor(int fd) { return {{}, fd}; }
};

struct CaptureOptions {
    // The sample rate of a CSV with no time column (sigrok-cli's default CSV), in Hz; 0: take it
    // from the file's comment header. Also stands in for a session that names no rate.
    uint64_t sampleRateHz = 0;
    // Seen set while the reader waits for input (a signal ends that wait at once), it stops: read()
    // returns 0 and stopped() is true. Null: the reader waits for input as long as it takes.
    const std::atomic<bool> *stop = nullptr;
};

// A reader, or why there is none (`problem.reason` says what to do instead where there is a way).
struct CaptureOpening {
    std::unique_ptr<CaptureReader> reader;
    CaptureProblem problem;
    explicit operator bool() const { return reader != nullptr; }
};

// Reads the start of the input to find its format (VCD, sigrok session, CSV); the name's suffix
// (".vcd", ".sr", ".csv", ".sal"; `nameHint` may be the path, or a name given for standard input)
// only decides between formats the content leaves open and words the messages. Reads the header.
CaptureOpening openCapture(const CaptureSource &source, std::string_view nameHint = {},
                           const CaptureOptions &options = {});

// A rate as sigrok writes one: "24 MHz", "1 GHz", "200 kHz", "500 Hz", "2.5MHz", "1000000" (Hz).
// False unless it is a whole, positive number of Hz no larger than 10^15.
bool parseSampleRate(std::string_view text, uint64_t *hz);
