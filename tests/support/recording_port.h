// A fake kind of port backend: logs every write and burst mark, and fails when a test says so.
#pragma once

#include "core/ports/port_access.h"

#include <string>
#include <vector>

// What the recording backend does and what it was given, owned by the test.
struct RecordingPorts {
    static constexpr int BurstBegins = -1; // in `log`: beginBurst()
    static constexpr int BurstEnds = -2; // in `log`: endBurst()

    std::vector<int> log; // written bytes and burst marks, in order, over every port it served
    int refusalsLeft = 0; // the next probes that fail …
    PortFailure refusal = PortFailure::Busy; // … of this kind
    bool writesFail = false; // the open port loses its device at the next write
    int writesBeforeLoss = -1; // if not negative: it loses it after taking this many more writes
    int opened = 0; // probes that served a port
    std::vector<int32_t> probed; // addresses asked for
};

// A factory of the recording backend (id "recording") over `ports`; it serves every address.
std::unique_ptr<PortBackendFactory> recordingBackend(RecordingPorts &ports);
