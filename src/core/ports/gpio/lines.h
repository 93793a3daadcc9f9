// GPIO chips and lines as every backend and editor on them sees them: a line's faults, the check and request of a BLINK input, the chips listed and described.
#pragma once

#include "core/ports/gpio/chip.h"
#include "core/ports/port_backend_factory.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// "GPIO17 (line 17)", or "line 17" when the kernel gives the line no name.
std::string gpioLineText(unsigned offset, const GpioLineInfo &info);

// The faults of a GPIO chip and its lines, in one wording for every backend on them.
// Opening `device` failed with `error` (no such chip, permission, …).
PortFault gpioOpenFault(const std::string &device, int error);
// Requesting lines of `chipName` (opened from `device`) failed with `error` (busy, permission, …).
PortFault gpioRequestFault(const std::string &device, const std::string &chipName, int error);
// The line `offset` for `role` is past the `lineCount` lines of `chip`.
PortFault gpioNoSuchLine(const std::string &chip, unsigned offset, const std::string &role, unsigned lineCount);
// The line `offset` for `role` is held by someone else (`info.consumer`).
PortFault gpioLineInUse(const std::string &chip, unsigned offset, const GpioLineInfo &info, const std::string &role);

// Why the line at `offset` of a chip named `chip` with `lineCount` lines as the kernel reports them
// now (`lineInfo`) cannot be read as BLINK: a line the chip does not have, one in use unless
// `givenBackFirst` (the address asking holds it and gives it back first). Nothing when it can be
// requested. For a backend that reads BLINK on a GPIO line beside hardware of its own (the Linux
// buses) and its editor: one check, one wording.
std::optional<PortFault> checkGpioInput(const std::string &chip, unsigned lineCount,
                                        const std::function<GpioLineInfo(unsigned)> &lineInfo, unsigned offset,
                                        bool givenBackFirst = false);

// One line of `chip` requested as an input under `consumer`: the opened chip (its destruction
// gives the line back), or null with the reason in `fault`.
std::unique_ptr<GpioChip> openGpioInput(const GpioSystem &system, const std::string &chip, unsigned offset,
                                        const char *consumer, PortFault &fault);

// What an editor shows of one chip: its lines as the kernel names them, and who holds which.
struct GpioChipDescription {
    std::string path; // "/dev/gpiochip0"
    std::string name; // "gpiochip0"
    std::string label; // "pinctrl-bcm2711"
    std::vector<GpioLineInfo> lines; // by offset
    int error = 0; // errno of opening it; only `problem` is set then
    PortFault problem; // why it cannot be opened
};
GpioChipDescription describeGpioChip(const GpioSystem &system, const std::string &path);

// A system with no GPIO chips, for a build without libgpiod: the Linux buses then offer no BLINK
// line.
const GpioSystem &noGpioChips();

// "GPIO gpiochip9": a chip by its device, where it cannot be opened now.
std::string gpioChipLabel(const std::string &path);
// One per GPIO chip, its device the chip's path: "GPIO gpiochip0 — pinctrl-bcm2711", "54 lines".
std::vector<PortCandidate> gpioChipCandidates(const GpioSystem &system);
