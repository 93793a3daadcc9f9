// What the command line adds to a hardware id it cannot use: the part that is wrong and the form it takes, and where to look when nothing was found.
#pragma once

#include "core/ports/port_chooser.h"

#include <cstdint>
#include <string>
#include <string_view>

// Added where the automatic choice found no hardware (the first run on a computer without a
// parallel port).
inline constexpr std::string_view NoHardwareHint =
    " `kld-testbench-cli list` shows the hardware there is, to name with --hardware ID; --simulate writes to "
    "the simulated port.";

// What to add to `refused`, the port layer's refusal of `selection` (named with --hardware) for
// `base`: for an id out of shape, which part of it is wrong (the device, or which setting) and
// the form that part takes, found with the backend's own check; that `;` must be quoted in the
// shell when settings are missing; for direct I/O at the other port's address, its --port. Empty
// when there is nothing to add.
std::string refusalHint(const PortFault &refused, const PortSelection &selection, const PortChooser &access,
                        int32_t base);
