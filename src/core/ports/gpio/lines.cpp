// GPIO line faults in one wording, the BLINK input's check and request, and the chips as a chooser lists them.
#include "core/ports/gpio/lines.h"

#include <algorithm>

#include "core/protocol/port_wiring.h"

#include <cerrno>
#include <cstring>

namespace
{
// Adds the chip, by path or by name, to a fault of the given kind, problem and remedy.
PortFault chipFault(PortFailure kind, PortProblem problem, PortRemedy remedy, const std::string &device)
{
    PortFault fault = portFault(kind, problem, remedy);
    fault.device = device;
    return fault;
}
} // namespace

std::string gpioLineText(unsigned offset, const GpioLineInfo &info)
{
    const std::string number = "line " + std::to_string(offset);
    return info.name.empty() ? number : info.name + " (" + number + ")";
}

PortFault gpioOpenFault(const std::string &device, int error)
{
    // The errno decides the kind of failure. The fault starts out as a plain failed call without a
    // remedy, and only a missing chip or a refused permission gets a more exact problem and remedy
    // below.
    PortFault fault =
        chipFault(failureFromErrno(error, PortStep::Open), PortProblem::CallFailed, PortRemedy::None, device);
    fault.error = error;
    if (fault.kind == PortFailure::NoPort) {
        fault.problem = PortProblem::NoSuchGpioChip;
        fault.remedy = PortRemedy::ChooseOther;
    } else if (fault.kind == PortFailure::PermissionDenied) {
        fault.problem = PortProblem::GpioPermission;
        fault.remedy = PortRemedy::SystemSetup;
    }
    return fault;
}

// Works like gpioOpenFault, but judges the errno as a failure to claim. A kind other than busy or
// permission stays LinesRefused without a remedy, with the errno in `error`.
PortFault gpioRequestFault(const std::string &device, const std::string &chipName, int error)
{
    PortFault fault =
        chipFault(failureFromErrno(error, PortStep::Claim), PortProblem::LinesRefused, PortRemedy::None, chipName);
    fault.error = error;
    if (fault.kind == PortFailure::Busy) {
        fault.problem = PortProblem::LineTaken;
        fault.remedy = PortRemedy::FreeDevice;
    } else if (fault.kind == PortFailure::PermissionDenied) {
        fault.problem = PortProblem::GpioPermission;
        fault.remedy = PortRemedy::SystemSetup;
        // The permission belongs to the device file, so this case shows the path instead of the
        // chip's name.
        fault.device = device;
    }
    return fault;
}

PortFault gpioNoSuchLine(const std::string &chip, unsigned offset, const std::string &role, unsigned lineCount)
{
    PortFault fault = chipFault(PortFailure::Other, PortProblem::NoSuchLine, PortRemedy::ChooseOther, chip);
    // The bare number, since a line the chip lacks has no name to show: offset 60 on a chip of 54
    // lines gives line "60" and count 54.
    fault.line = std::to_string(offset);
    fault.role = role;
    fault.count = int(lineCount);
    return fault;
}

PortFault gpioLineInUse(const std::string &chip, unsigned offset, const GpioLineInfo &info, const std::string &role)
{
    PortFault fault = chipFault(PortFailure::Busy, PortProblem::LineInUse, PortRemedy::FreeDevice, chip);
    fault.line = gpioLineText(offset, info);
    fault.role = role;
    // Empty when the kernel names no consumer for the line.
    fault.holder = info.consumer;
    return fault;
}

std::optional<PortFault> checkGpioInput(const std::string &chip, unsigned lineCount,
                                        const std::function<GpioLineInfo(unsigned)> &lineInfo, unsigned offset,
                                        bool givenBackFirst)
{
    const std::string role = PortWiring::lineRole(PortWiring::BlinkLine);
    // Checked first, so `lineInfo` is asked only about a line the chip has. Offsets start at 0: of
    // 54 lines, 53 is the last and 54 is refused.
    if (offset >= lineCount)
        return gpioNoSuchLine(chip, offset, role, lineCount);
    const GpioLineInfo info = lineInfo(offset);
    // `used` is also true for a line this program holds itself, so a caller about to release it
    // must say so through `givenBackFirst`.
    if (info.used && !givenBackFirst)
        return gpioLineInUse(chip, offset, info, role);
    return std::nullopt;
}

std::unique_ptr<GpioChip> openGpioInput(const GpioSystem &system, const std::string &path, unsigned offset,
                                        const char *consumer, PortFault &fault)
{
    int error = 0;
    std::unique_ptr<GpioChip> chip = system.open(path, error);
    if (!chip) {
        // A null chip with no errno still needs a reason, so it counts as a missing device.
        fault = gpioOpenFault(path, error ? error : ENODEV);
        return nullptr;
    }
    // `givenBackFirst` stays false here: by this point a line held by anyone, this program
    // included, is refused.
    if (std::optional<PortFault> refused = checkGpioInput(
            chip->name(), chip->lineCount(), [&](unsigned line) { return chip->lineInfo(line); }, offset)) {
        fault = *refused;
        return nullptr;
    }
    // The check above reserves nothing, and another program may take the line in between, so the
    // kernel's answer to this request decides. Returning null destroys the chip and so closes it.
    if (const int refused = chip->requestInput(offset, consumer)) {
        fault = gpioRequestFault(path, chip->name(), refused);
        return nullptr;
    }
    return chip;
}

GpioChipDescription describeGpioChip(const GpioSystem &system, const std::string &path)
{
    GpioChipDescription description;
    description.path = path;
    const std::unique_ptr<GpioChip> chip = system.open(path, description.error);
    if (!chip) {
        // A caller tells failure by `error`, so it must not stay 0 when no chip was opened.
        if (!description.error)
            description.error = ENODEV;
        description.problem = gpioOpenFault(path, description.error);
        return description;
    }
    description.name = chip->name();
    description.label = chip->label();
    // Pushed in ascending order without gaps, so the index in `lines` is the line's offset.
    for (unsigned offset = 0; offset < chip->lineCount(); ++offset)
        description.lines.push_back(chip->lineInfo(offset));
    return description;
}

bool isGpioChipPath(std::string_view path)
{
    constexpr std::string_view stem = "/dev/gpiochip";
    if (!path.starts_with(stem))
        return false;
    // What follows the stem must be digits to the end: "/dev/gpiochip12" leaves "12" and passes,
    // while an empty rest, five digits or a further "/" is refused.
    const std::string_view number = path.substr(stem.size());
    return !number.empty() && number.size() <= 4
           && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const GpioSystem &noGpioChips()
{
    // With no paths the candidate list is empty, and opening any path fails with ENODEV, so
    // callers go through their ordinary error handling and need no special case.
    struct NoChips final : GpioSystem {
        std::vector<std::string> chipPaths() const override { return {}; }
        std::unique_ptr<GpioChip> open(const std::string &, int &error) const override
        {
            error = ENODEV;
            return nullptr;
        }
    };
    static const NoChips none;
    return none;
}

// "/dev/gpiochip9" gives "GPIO gpiochip9". Without a slash, rfind returns npos, adding 1 wraps to
// 0, and the whole text is kept.
std::string gpioChipLabel(const std::string &path) { return "GPIO " + path.substr(path.rfind('/') + 1); }

std::vector<PortCandidate> gpioChipCandidates(const GpioSystem &system)
{
    std::vector<PortCandidate> list;
    for (const std::string &path : system.chipPaths()) {
        int error = 0;
        // Labelled from the path first, which needs no open chip; the label is replaced below when
        // the chip opens.
        PortCandidate candidate{path, gpioChipLabel(path), "", {}};
        // The chip is open only for this if statement and closed before the next one. One that
        // fails to open stays in the list with the reason as its detail.
        if (std::unique_ptr<GpioChip> chip = system.open(path, error)) {
            const std::string label = chip->label();
            candidate.label = "GPIO " + chip->name() + (label.empty() ? "" : " — " + label);
            candidate.detail = std::to_string(chip->lineCount()) + " lines";
        } else {
            candidate.detail = "cannot be opened: " + errorWords(error);
        }
        list.push_back(std::move(candidate));
    }
    return list;
}
