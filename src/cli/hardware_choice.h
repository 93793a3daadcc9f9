// The hardware a command line writes to: the ids `list` prints and --hardware takes, and the choice saved by the window.
#pragma once

#include "core/choices/saved_choices.h"
#include "core/ports/port_chooser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of `list`: the id --hardware takes, and what it is.
struct HardwareEntry {
    std::string id; // "ppdev:/dev/parport0", "usb-bitbang:FT1ABC/A", "simulated"
    std::string description;
};

// Every device the backends could serve for `base` now, then the simulated port, each a whole
// choice: asks each factory for the choices it offers by id (its candidates, as the window's
// Hardware… dialog lists them; for the Linux buses one id per SPI device and per I²C bus, named as
// the dialog's editor names them) and opens no port. A device that cannot serve as it is says why,
// and one to mind before choosing (a PC's own SMBus) says what.
std::vector<HardwareEntry> listHardware(const PortBackendFactories &factories, int32_t base);

// "automatic" for the automatic choice, "simulated", "BACKEND" for that backend's own choice for
// the address, "BACKEND:DEVICE" with a device as `list` prints it, or "BACKEND:DEVICE:SETTINGS"
// with the backend's settings as the window saves them.
std::string hardwareId(const PortSelection &selection);
// The choice an id names, in today's form (a GPIO device text of an earlier version is read too);
// nothing (and `error`, with the ids there are) when it names no backend, or a backend that opens
// only what its settings name without them ("linux-buses", "linux-buses:buses": the whole ids for
// `base` are listed).
std::optional<PortSelection> selectionFromId(std::string_view id, const PortChooser &chooser, std::string &error,
                                             int32_t base = Lpt1Base);

// The hardware saved for `base` with the window's Hardware… dialog (the same settings file), or
// why it could not be read: the one place the command line reads the saved choices.
SavedChoices::Read savedHardware(const PortChooser &chooser, int32_t base);
