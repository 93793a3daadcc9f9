// The words the user reads about the port: each failure with its remedy, and the status line.
#pragma once

#include "core/ports/port_chooser.h"
#include "core/ports/port_fault.h"

#include <string>
#include <vector>

// How a front end names the actions its remedies point at. The window and the command line say
// the same about every failure; only these differ.
struct ActionWords {
    std::string tryAgain; // "press Try again"
    std::string chooser; // "the Hardware… button"
    // What happens in place of a saved choice that cannot be read: the window falls back, a
    // command line never does.
    std::string withoutSavedChoice; // "Automatic is used"

    // The window's: its Try again and Hardware… buttons.
    static ActionWords window();
    // The command line's: running the command again, its --hardware option.
    static ActionWords commandLine();
    // The window's, said inside its hardware chooser, where the choosing is done.
    static ActionWords hardwareDialog();
};

// What went wrong and what to do about it, in plain words: "/dev/parport0: permission denied — add
// your user to the lp group (…) and log in again."
std::string portFaultText(const PortFault &fault, const ActionWords &actions);
// The same for a choice that fell back to the simulated port, saying so; empty when it did not.
std::string portFailureMessage(const PortChoice &choice, const ActionWords &actions);
// One line for a status display: address, backend and, when simulated, the reason; after a try
// again, whether it is now served or still failing; and the choice's notice (a saved choice that
// could not be read), if any.
std::string portStatusLine(const PortChoice &choice, const ActionWords &actions);
// "the PC's own SMBus: memory modules at 0x50–0x57": how a chooser marks such a bus in its list
// (its caution, PcChipsetSmbus, says the rest).
std::string pcSmbusMark();
// What the backend serving an address has to tell while it serves (PortBackend::notices()), one
// line each: "/dev/i2c-1: no chip answered at 0x51 (driver 2) — …". Empty when nothing.
std::string portNoticesText(const std::vector<PortFault> &notices, const ActionWords &actions);
