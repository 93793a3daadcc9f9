// INT, TERM and HUP caught as a request to stop, SIGPIPE and SIGXFSZ ignored, and the exit status a signal gives.
#pragma once

#include "cli/descriptor_io.h"

// Installs the handlers once, for the whole process: INT (Ctrl-C), TERM (logout, kill) and HUP (a
// dropped SSH session) set the flag and wake every wait, which then ends (reads are not restarted);
// a reader gone (… | head -1) and a file-size limit become failed writes. Returns the request
// every wait and the bus look at.
StopRequest catchStops();

// The status the program exits with: 128 and the signal's number where a signal stopped it.
int exitStatusAfter(int status);
