// GPIO lines: opening and checking the chosen lines, writes and BLINK reads, the factory, and what failed.
#include "core/ports/gpio_lines_backend.h"

#include "core/protocol/port_wiring.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace
{
// The data bits of the two I²C lines.
constexpr uint8_t kI2cBits = PortWiring::I2cSclMask | PortWiring::I2cSdaMask;

// "GPIO17 (line 17)", or "line 17" when the kernel gives the line no name.
std::string lineText(unsigned offset, const GpioLineInfo &info)
{
    const std::string number = "line " + std::to_string(offset);
    return info.name.empty() ? number : info.name + " (" + number + ")";
}

PortFault chipFault(PortFailure kind, PortProblem problem, PortRemedy remedy, const std::string &device)
{
    PortFault fault = portFault(kind, problem, remedy);
    fault.device = device;
    return fault;
}

// Starts from the general CallFailed and words only two kinds more closely, a missing chip and a
// refused permission; other kinds keep CallFailed and are told by their error number.
PortFault openFailure(const std::string &device, int error)
{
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

// Carries the chip's line count beside the offset, so the message can give the range: on a chip of
// 54 lines the offsets run from 0 to 53, and 54 is the first one refused.
PortFault noSuchLine(GpioChip &chip, unsigned offset, const std::string &role)
{
    PortFault fault = chipFault(PortFailure::Other, PortProblem::NoSuchLine, PortRemedy::ChooseOther, chip.name());
    fault.line = std::to_string(offset);
    fault.role = role;
    fault.count = int(chip.lineCount());
    return fault;
}

// Why a line someone else holds cannot be used, or nothing.
std::optional<PortFault> lineInUse(GpioChip &chip, unsigned offset, const std::string &role)
{
    const GpioLineInfo info = chip.lineInfo(offset);
    if (!info.used)
        return std::nullopt;
    PortFault fault = chipFault(PortFailure::Busy, PortProblem::LineInUse, PortRemedy::FreeDevice, chip.name());
    fault.line = lineText(offset, info);
    fault.role = role;
    fault.holder = info.consumer;
    return fault;
}

// Why the chosen lines cannot be used as they are, or nothing.
std::optional<PortFault> checkLines(GpioChip &chip, const GpioLinesSettings &settings)
{
    const std::string chipName = chip.name();
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        const unsigned offset = settings.lines[size_t(i)];
        // The range comes first: an offset past the chip's end is told as such, even when it is
        // also chosen twice.
        if (offset >= chip.lineCount())
            return noSuchLine(chip, offset, GpioLinesSettings::lineRole(i));
        // Compares only with the lines before this one, so a pair is found once, at its later
        // member. With 17,27,17 it is found at i = 2 and j = 0: `role` names the first line and
        // `otherRole` the third.
        for (int j = 0; j < i; ++j)
            if (settings.lines[size_t(j)] == offset) {
                PortFault fault =
                    chipFault(PortFailure::Other, PortProblem::LineChosenTwice, PortRemedy::ChooseOther, chipName);
                fault.line = std::to_string(offset);
                fault.role = GpioLinesSettings::lineRole(j);
                fault.otherRole = GpioLinesSettings::lineRole(i);
                return fault;
            }
    }
    // A second pass, so lineInfo() is asked only for offsets known to exist, and a mistake in the
    // choice itself is told before a line that is merely busy.
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i)
        if (std::optional<PortFault> used = lineInUse(chip, settings.lines[size_t(i)], GpioLinesSettings::lineRole(i)))
            return used;
    return std::nullopt;
}

// checkLines() has already seen the lines unused, so Busy here means that someone took one between
// that look and the request. The kernel does not say which, hence LineTaken without a line or
// holder.
PortFault requestFailure(const std::string &device, const std::string &chipName, int error)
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
        // Permission belongs to the device node, so the path replaces the chip name that
        // chipFault() was given.
        fault.device = device;
    }
    return fault;
}
} // namespace

// Expects a chip whose lines open() has already requested. The mask is the one open() applied to
// the resting byte; the two must stay alike, or the I²C lines would change their sense after the
// first level. The body reads `m_chip`, since the parameter has been moved from.
GpioLinesBackend::GpioLinesBackend(std::unique_ptr<GpioChip> chip, const GpioLinesSettings &settings)
    : m_chip(std::move(chip)), m_invert(settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain ? kI2cBits : 0)
{
    const std::string label = m_chip->label();
    m_description = "GPIO " + m_chip->name() + (label.empty() ? "" : " (" + label + ")") + " lines ";
    for (int i = 0; i < GpioLinesSettings::DataLines; ++i) {
        if (i)
            m_description += ',';
        m_description += std::to_string(settings.lines[size_t(i)]);
    }
    m_description += ", BLINK " + std::to_string(settings.lines[GpioLinesSettings::BlinkLine]);
    if (m_invert)
        m_description += ", I²C open-drain";
}

// Opens the chip, checks the choice, then requests the outputs and the input. The chip object is
// owned by this function until the backend takes it over, so each early return destroys it.
PortProbe GpioLinesBackend::open(const GpioLinesSettings &settings, const GpioSystem &system)
{
    int error = 0;
    std::unique_ptr<GpioChip> chip = system.open(settings.chip, error);
    // A null chip without an error number is told as ENODEV, so the fault does not carry 0 for a
    // failed open.
    if (!chip)
        return PortProbe::failed(openFailure(settings.chip, error ? error : ENODEV));
    if (std::optional<PortFault> refused = checkLines(*chip, settings))
        return PortProbe::failed(*refused);

    // One request for the five outputs, so one call sets them all. libgpiod's request carries one
    // set of flags, so in open-drain mode the SPI lines are open-drain too: driven low for a zero
    // bit and released for a one, they need pull-ups (the wiring diagram's 4K7 resistors).
    const bool openDrain = settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain;
    // An open-drain line is driven low by a 0, while an I²C bit of 1 means "pull low". Flipping
    // just these two bits joins them: an SDA bit of 1 goes out as 0 and pulls the line low, a 0
    // goes out as 1 and releases it.
    const uint8_t invert = openDrain ? kI2cBits : 0;
    const std::span<const unsigned> outputs(settings.lines.data(), GpioLinesSettings::DataLines);
    error = chip->requestOutputs(outputs, uint8_t(RestingData ^ invert), openDrain, Consumer);
    // BLINK is requested only once the outputs are held, so `error` keeps the first refusal.
    if (error == 0)
        error = chip->requestInput(settings.lines[GpioLinesSettings::BlinkLine], Consumer);
    if (error)
        return PortProbe::failed(requestFailure(settings.chip, chip->name(), error));
    return PortProbe::served(std::unique_ptr<GpioLinesBackend>(new GpioLinesBackend(std::move(chip), settings)));
}

// Opens a chip for one input line, with the same checks as a full choice: range, then use, then
// the request. `fault` is written only when null is returned. The returned chip holds the
// requested line, so the caller keeps it for as long as it reads.
std::unique_ptr<GpioChip> openGpioInput(const GpioSystem &system, const std::string &path, unsigned offset,
                                        const char *consumer, PortFault &fault)
{
    const std::string role = GpioLinesSettings::lineRole(GpioLinesSettings::BlinkLine);
    int error = 0;
    std::unique_ptr<GpioChip> chip = system.open(path, error);
    if (!chip) {
        fault = openFailure(path, error ? error : ENODEV);
        return nullptr;
    }
    if (offset >= chip->lineCount()) {
        fault = noSuchLine(*chip, offset, role);
        return nullptr;
    }
    if (std::optional<PortFault> used = lineInUse(*chip, offset, role)) {
        fault = *used;
        return nullptr;
    }
    if (const int refused = chip->requestInput(offset, consumer)) {
        fault = requestFailure(path, chip->name(), refused);
        return nullptr;
    }
    return chip;
}

// The first failed read is latched in `m_error`; from then on the chip is not asked again, and
// failure() tells that first error.
bool GpioLinesBackend::readBlink()
{
    if (m_error != 0)
        return true; // as the pull-up leaves it when nothing can be read
    const int level = m_chip->readInput();
    // A negative level is an error number with its sign turned: -ENODEV is stored as ENODEV.
    if (level < 0) {
        m_error = -level;
        return true;
    }
    return level != 0;
}

PortFault GpioLinesBackend::failure() const
{
    PortFault fault = chipFault(PortFailure::Lost, PortProblem::GpioLinesLost, PortRemedy::Reconnect, m_chip->name());
    // EIO stands in when no read has recorded an error, so the fault still carries one.
    fault.error = m_error ? m_error : EIO;
    return fault;
}

PortProbe GpioLinesFactory::probe(int32_t) { return GpioLinesBackend::open(defaultSettings(), m_system); }

PortProbe GpioLinesFactory::open(const std::string &candidateId, int32_t)
{
    const std::optional<GpioLinesSettings> settings = GpioLinesSettings::fromString(candidateId);
    if (!settings) {
        PortFault fault = portFault(PortFailure::Other, PortProblem::SettingsUnreadable, PortRemedy::ChooseOther);
        fault.detail = candidateId;
        return PortProbe::failed(fault);
    }
    return GpioLinesBackend::open(*settings, m_system);
}

std::vector<PortCandidate> GpioLinesFactory::candidates() const
{
    std::vector<PortCandidate> list;
    for (const std::string &path : m_system.chipPaths()) {
        int error = 0;
        // The path serves as the id too: fromString() reads a chip alone as that chip with the
        // Raspberry Pi lines, so open() takes the id as it is.
        PortCandidate candidate{path, path, "", true};
        if (std::unique_ptr<GpioChip> chip = m_system.open(path, error)) {
            const std::string label = chip->label();
            candidate.label = "GPIO " + chip->name();
            candidate.detail = (label.empty() ? "" : label + ", ") + std::to_string(chip->lineCount()) + " lines";
        } else {
            candidate.detail = std::string("cannot be opened: ") + std::strerror(error);
        }
        list.push_back(std::move(candidate));
    }
    return list;
}

// Falls back in steps: a chip with a Pi controller's label, else the first path found, else the
// built-in device. The line offsets stay the Raspberry Pi ones in each case.
GpioLinesSettings GpioLinesFactory::defaultSettings() const
{
    GpioLinesSettings settings;
    const std::vector<std::string> paths = m_system.chipPaths();
    if (paths.empty())
        return settings;
    settings.chip = paths.front();
    for (const std::string &path : paths) {
        int error = 0;
        const std::unique_ptr<GpioChip> chip = m_system.open(path, error);
        // A chip that cannot be opened gets an empty label, matches neither prefix and is passed
        // over without ending the search.
        const std::string label = chip ? chip->label() : "";
        // The Pi's own controllers: pinctrl-bcm2835 and pinctrl-bcm2711, and pinctrl-rp1 on the Pi 5.
        if (label.rfind("pinctrl-bcm", 0) == 0 || label.rfind("pinctrl-rp1", 0) == 0) {
            settings.chip = path;
            break;
        }
    }
    return settings;
}

GpioChipDescription GpioLinesFactory::describeChip(const std::string &path) const
{
    GpioChipDescription description;
    description.path = path;
    const std::unique_ptr<GpioChip> chip = m_system.open(path, description.error);
    if (!chip) {
        if (!description.error)
            description.error = ENODEV;
        description.problem = openFailure(path, description.error);
        return description;
    }
    description.name = chip->name();
    description.label = chip->label();
    // Lines are appended in offset order, so the index in `lines` is the line's offset.
    for (unsigned offset = 0; offset < chip->lineCount(); ++offset)
        description.lines.push_back(chip->lineInfo(offset));
    return description;
}
