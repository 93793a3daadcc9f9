// A fake kind of port backend: logs every write and burst mark with its depth, and fails when a test says so.
#pragma once

#include "core/ports/port_chooser.h"

#include <string>
#include <vector>

// What the recording backend does and what it was given, owned by the test.
struct RecordingPorts {
    // In `log`: beginBurst(depth) and endBurst(depth), among the written bytes.
    static constexpr int begin(int depth) { return -100 - depth; }
    static constexpr int end(int depth) { return -200 - depth; }

    std::vector<int> log; // written bytes and burst marks, in order, over every port it served
    int refusalsLeft = 0; // the next probes that fail …
    PortFailure refusal = PortFailure::Busy; // … of this kind
    bool writesFail = false; // the open port loses its device at the next write
    int writesBeforeLoss = -1; // if not negative: it loses it after taking this many more writes
    bool blink = true; // the level BLINK reads
    int blinkReads = 0;
    int opened = 0; // probes that served a port
    std::vector<int32_t> probed; // addresses asked for
};

// A factory of the recording backend (id "recording", device "recording port") over `ports`; it
// serves every address.
std::unique_ptr<PortBackendFactory> recordingBackend(RecordingPorts &ports);
