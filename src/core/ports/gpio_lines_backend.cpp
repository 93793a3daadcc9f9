// GPIO lines: opening and checking the chosen lines, writes and BLINK reads, the factory, and the reasons in words.
#include "core/ports/gpio_lines_backend.h"

#include "core/protocol/port_wiring.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace
{
constexpr uint8_t kBlinkBit = PortWiring::BlinkMask; // status bit 6, pin 10 on the parallel port
// The parallel port's other status lines at rest (select, paper-out, error), as the simulated
// port answers, so BLINK is the only difference a reader sees.
constexpr uint8_t kIdleStatusLines = PortWiring::StatusLinesIdle;
// The control register of an idle port reads back its init bit.
constexpr uint16_t kIdleControlWord = 0x04 << 8;
// The data bits of the two I²C lines.
constexpr uint8_t kI2cBits = PortWiring::I2cSclMask | PortWiring::I2cSdaMask;

// "GPIO17 (line 17)", or "line 17" when the kernel gives the line no name.
std::string lineText(unsigned offset, const GpioLineInfo &info)
{
    const std::string number = "line " + std::to_string(offset);
    return info.name.empty() ? number : info.name + " (" + number + ")";
}

std::string permissionRemedy(const std::string &device)
{
    return device
           + ": permission denied — add your user to the gpio group (sudo usermod -aG gpio $USER) and log in "
             "again, or install the bench's udev rule (70-kld-testbench-gpio.rules, part of the package) and "
             "restart. The bench never needs root.";
}

PortProbe openFailure(const std::string &device, int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTTY:
        return PortProbe::failed(PortFailure::NoPort, device
                                                          + ": no such GPIO chip on this computer — choose "
                                                            "another chip with the Hardware… button.");
    case EACCES:
    case EPERM:
        return PortProbe::failed(PortFailure::PermissionDenied, permissionRemedy(device));
    default:
        return PortProbe::failed(PortFailure::Other, device + ": " + std::strerror(error) + ".");
    }
}

// Why the chosen lines cannot be used as they are, or nothing.
std::optional<PortProbe> checkLines(GpioChip &chip, const GpioLinesSettings &settings)
{
    const std::string chipName = chip.name();
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        const unsigned offset = settings.lines[size_t(i)];
        if (offset >= chip.lineCount())
            return PortProbe::failed(PortFailure::Other, chipName + " has no line " + std::to_string(offset)
                                                             + " (chosen for " + GpioLinesSettings::lineRole(i)
                                                             + "); its lines are 0 to "
                                                             + std::to_string(int(chip.lineCount()) - 1) + ".");
        for (int j = 0; j < i; ++j)
            if (settings.lines[size_t(j)] == offset)
                return PortProbe::failed(PortFailure::Other,
                                         "line " + std::to_string(offset) + " of " + chipName + " is chosen for both "
                                             + GpioLinesSettings::lineRole(j) + " and " + GpioLinesSettings::lineRole(i)
                                             + " — each signal needs a line of its own.");
    }
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        const unsigned offset = settings.lines[size_t(i)];
        const GpioLineInfo info = chip.lineInfo(offset);
        if (info.used)
            return PortProbe::failed(
                PortFailure::Busy,
                lineText(offset, info) + " of " + chipName + " (for " + GpioLinesSettings::lineRole(i)
                    + ") is in use by "
                    + (info.consumer.empty() ? "the kernel or another program" : "\"" + info.consumer + "\"")
                    + " — free it, or choose another line with the Hardware… button.");
    }
    return std::nullopt;
}

PortProbe requestFailure(const std::string &device, const std::string &chipName, int error)
{
    if (error == EBUSY)
        return PortProbe::failed(PortFailure::Busy, "a chosen line of " + chipName
                                                        + " was taken by another program just now — try again, or "
                                                          "choose other lines with the Hardware… button.");
    if (error == EACCES || error == EPERM)
        return PortProbe::failed(PortFailure::PermissionDenied, permissionRemedy(device));
    return PortProbe::failed(PortFailure::Other,
                             chipName + " refused the chosen lines (" + std::strerror(error) + ").");
}
} // namespace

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

PortProbe GpioLinesBackend::open(const GpioLinesSettings &settings, const GpioSystem &system)
{
    int error = 0;
    std::unique_ptr<GpioChip> chip = system.open(settings.chip, error);
    if (!chip)
        return openFailure(settings.chip, error ? error : ENODEV);
    if (std::optional<PortProbe> refused = checkLines(*chip, settings))
        return std::move(*refused);

    // One request for the five outputs, so one call sets them all. libgpiod's request carries one
    // set of flags, so in open-drain mode the SPI lines are open-drain too: driven low for a zero
    // bit and released for a one, they need pull-ups (the wiring diagram's 4K7 resistors).
    const bool openDrain = settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain;
    const uint8_t invert = openDrain ? kI2cBits : 0;
    const std::span<const unsigned> outputs(settings.lines.data(), GpioLinesSettings::DataLines);
    error = chip->requestOutputs(outputs, uint8_t(RestingData ^ invert), openDrain, Consumer);
    if (error == 0)
        error = chip->requestInput(settings.lines[GpioLinesSettings::BlinkLine], Consumer);
    if (error)
        return requestFailure(settings.chip, chip->name(), error);
    return PortProbe::served(std::unique_ptr<GpioLinesBackend>(new GpioLinesBackend(std::move(chip), settings)));
}

uint16_t GpioLinesBackend::readStatusWord()
{
    bool blink = true; // as the pull-up leaves it when nothing can be read
    if (m_error == 0) {
        const int level = m_chip->readInput();
        if (level < 0)
            m_error = -level;
        else
            blink = level != 0;
    }
    return uint16_t(kIdleControlWord | kIdleStatusLines | (blink ? kBlinkBit : 0));
}

std::string GpioLinesBackend::failureReason() const
{
    return m_chip->name() + ": the GPIO lines stopped answering (" + std::strerror(m_error ? m_error : EIO)
           + ") — the chip may be gone; when it is back, press Try again.";
}

PortProbe GpioLinesFactory::probe(int32_t) { return GpioLinesBackend::open(defaultSettings(), m_system); }

PortProbe GpioLinesFactory::open(const std::string &candidateId, int32_t)
{
    const std::optional<GpioLinesSettings> settings = GpioLinesSettings::fromString(candidateId);
    if (!settings)
        return PortProbe::failed(PortFailure::Other,
                                 "the saved choice of GPIO lines (\"" + candidateId
                                     + "\") cannot be read — choose the lines again with the Hardware… button.");
    return GpioLinesBackend::open(*settings, m_system);
}

std::vector<PortCandidate> GpioLinesFactory::candidates() const
{
    std::vector<PortCandidate> list;
    for (const std::string &path : m_system.chipPaths()) {
        int error = 0;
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
        description.problem = openFailure(path, description.error).reason;
        return description;
    }
    description.name = chip->name();
    description.label = chip->label();
    for (unsigned offset = 0; offset < chip->lineCount(); ++offset)
        description.lines.push_back(chip->lineInfo(offset));
    return description;
}
