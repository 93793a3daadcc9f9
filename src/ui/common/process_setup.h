// The program's process-wide set-up, made before any window exists.
#pragma once

#include <functional>

// Ignores SIGXFSZ. Under a file-size limit (ulimit -f) the system would otherwise end the process
// the moment a font file or a recording reached the limit, losing the unsaved drawing; ignored,
// that write fails with EFBIG ("File too large") and the window says so.
void setUpProcess();

// Whether a window system can be reached: a display named by DISPLAY, WAYLAND_DISPLAY or
// WAYLAND_SOCKET, or a platform chosen with QT_QPA_PLATFORM. `variable` looks up an environment
// variable (nullptr when unset).
bool displayAvailable(const std::function<const char *(const char *)> &variable);
bool displayAvailable();

// What the program prints on standard error before it ends with status 1 when there is no display.
extern const char NoDisplayMessage[];
