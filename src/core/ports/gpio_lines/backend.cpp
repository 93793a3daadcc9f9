// GPIO lines: opening and checking the chosen lines, writes and BLINK reads, the factory, and what failed.
#include "core/ports/gpio_lines/backend.h"

#include "core/ports/gpio/raspberry_pi.h"
#include "core/protocol/port_wiring.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace
{
// The data bits of the two I²C lines.
constexpr uint8_t kI2cBits = PortWiring::I2cSclMask | PortWiring::I2cSdaMask;

// For the two faults that only this backend reports: a line chosen twice and lines lost while in
// use.
PortFault chipFault(PortFailure kind, PortProblem problem, PortRemedy remedy, const std::string &device)
{
    PortFault fault = portFault(kind, problem, remedy);
    fault.device = device;
    return fault;
}
} // namespace

std::optional<PortFault> checkGpioLines(const std::string &chip, unsigned lineCount,
                                        const std::function<GpioLineInfo(unsigned)> &lineInfo,
                                        const GpioLinesSettings &settings, std::span<const unsigned> givenBackFirst)
{
    // The first pass looks at the choice alone, without asking the kernel about lines. It runs to
    // the end before the second, so a missing or repeated line is reported ahead of one in use,
    // and `lineInfo` sees only offsets the chip has.
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        const unsigned offset = settings.lines[size_t(i)];
        if (offset >= lineCount)
            return gpioNoSuchLine(chip, offset, GpioLinesSettings::lineRole(i), lineCount);
        // Compares with the earlier entries only, so each pair is met once. If entries 0 and 2 are
        // both 17, the fault arises at i = 2, with entry 0 as `role` and entry 2 as `otherRole`.
        for (int j = 0; j < i; ++j)
            if (settings.lines[size_t(j)] == offset) {
                PortFault fault =
                    chipFault(PortFailure::Other, PortProblem::LineChosenTwice, PortRemedy::ChooseOther, chip);
                fault.line = std::to_string(offset);
                fault.role = GpioLinesSettings::lineRole(j);
                fault.otherRole = GpioLinesSettings::lineRole(i);
                return fault;
            }
    }
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        const unsigned offset = settings.lines[size_t(i)];
        const GpioLineInfo info = lineInfo(offset);
        // A line the caller still holds shows as used, and is let through because it will be free
        // before the request.
        const bool givenBack = std::find(givenBackFirst.begin(), givenBackFirst.end(), offset) != givenBackFirst.end();
        if (info.used && !givenBack)
            return gpioLineInUse(chip, offset, info, GpioLinesSettings::lineRole(i));
    }
    return std::nullopt;
}

// The lines must already be requested, with the same inversion at the resting levels. In
// open-drain mode the I²C bits are inverted: a data bit of 1 pulls its line low and a 0 releases
// it.
GpioLinesBackend::GpioLinesBackend(std::unique_ptr<GpioChip> chip, const GpioLinesSettings &settings)
    : m_chip(std::move(chip)), m_invert(settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain ? kI2cBits : 0)
{
    // Read through m_chip, because the `chip` parameter is empty after the move.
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
        return PortProbe::failed(gpioOpenFault(settings.chip, error ? error : ENODEV));
    // Done before any request, so a refused choice leaves the lines as they were.
    if (std::optional<PortFault> refused = checkGpioLines(
            chip->name(), chip->lineCount(), [&](unsigned offset) { return chip->lineInfo(offset); }, settings))
        return PortProbe::failed(*refused);

    // One request for the five outputs, so one call sets them all. libgpiod's request carries one
    // set of flags, so in open-drain mode the SPI lines are open-drain too: driven low for a zero
    // bit and released for a one, they need pull-ups (the wiring diagram's 4K7 resistors).
    const bool openDrain = settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain;
    // Must match the m_invert the constructor works out, or the first write would change the I²C
    // lines against the resting levels set here.
    const uint8_t invert = openDrain ? kI2cBits : 0;
    // Only the data lines at the front of the array, in order, so entry i carries data bit i.
    const std::span<const unsigned> outputs(settings.lines.data(), GpioLinesSettings::DataLines);
    // The resting byte has the I²C bits at 0; the inversion turns them into 1, which an open-drain
    // output takes as released.
    error = chip->requestOutputs(outputs, uint8_t(RestingData ^ invert), openDrain, Consumer);
    // Asked for only once the outputs are granted. If it fails, `chip` is destroyed on return and
    // the outputs are given back with it.
    if (error == 0)
        error = chip->requestInput(settings.lines[GpioLinesSettings::BlinkLine], Consumer);
    if (error)
        return PortProbe::failed(gpioRequestFault(settings.chip, chip->name(), error));
    // The constructor is private, so std::make_unique cannot reach it.
    return PortProbe::served(std::unique_ptr<GpioLinesBackend>(new GpioLinesBackend(std::move(chip), settings)));
}

// The first failure is kept in m_error, which writeData shares: after it neither touches the chip
// again, and healthy() stays false for the life of this backend.
bool GpioLinesBackend::readBlink()
{
    if (m_error != 0)
        return true; // as the pull-up leaves it when nothing can be read
    const int level = m_chip->readInput();
    if (level < 0) {
        // readInput returns minus the errno, so -5 is stored as 5.
        m_error = -level;
        return true;
    }
    return level != 0;
}

PortFault GpioLinesBackend::failure() const
{
    PortFault fault = chipFault(PortFailure::Lost, PortProblem::GpioLinesLost, PortRemedy::Reconnect, m_chip->name());
    // EIO stands in when no call has failed yet, so the fault does not carry 0.
    fault.error = m_error ? m_error : EIO;
    return fault;
}

PortProbe GpioLinesFactory::probe(int32_t) { return GpioLinesBackend::open(defaultSettings(), m_system); }

// Checks the shape only and opens no chip. A default fault means the choice is acceptable.
PortFault GpioLinesFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    // The device comes first, so a bad path is not blamed on the settings, which fromChoice reads
    // together with it.
    if (!GpioLinesSettings::isChipPath(device))
        return choiceOutOfShape("device", base);
    if (!GpioLinesSettings::fromChoice(device, settings))
        return choiceOutOfShape("settings", base);
    return {};
}

PortProbe GpioLinesFactory::open(const std::string &device, const std::string &settings, int32_t base)
{
    const std::optional<GpioLinesSettings> choice = GpioLinesSettings::fromChoice(device, settings);
    // Refused before the system is touched, with the fault worded by checkChoice.
    if (!choice)
        return PortProbe::failed(checkChoice(device, settings, base));
    return GpioLinesBackend::open(*choice, m_system);
}

std::vector<PortClaim> GpioLinesFactory::claims(const std::string &device, const std::string &settings) const
{
    std::vector<PortClaim> held;
    // A choice that cannot be read claims nothing. Otherwise BLINK is claimed along with the data
    // lines, for example "/dev/gpiochip0" with "17".
    if (const std::optional<GpioLinesSettings> choice = GpioLinesSettings::fromChoice(device, settings))
        for (const unsigned line : choice->lines)
            held.push_back({device, std::to_string(line)});
    return held;
}

std::string GpioLinesFactory::deviceLabel(const std::string &device, const std::string &) const
{
    // Made from the path alone, so it also works for a chip that is not present.
    return gpioChipLabel(device);
}

PortSelection GpioLinesFactory::fromEarlierForm(const PortSelection &saved) const
{
    // Settings, or a device that is just a chip path, mark the current form, which passes through
    // unchanged.
    if (!saved.settings.empty() || GpioLinesSettings::isChipPath(saved.device))
        return saved;
    // Anything else the earlier form cannot read stays as it is, and is refused as out of shape.
    const std::optional<GpioLinesSettings> earlier = GpioLinesSettings::fromEarlierText(saved.device);
    return earlier ? PortSelection{saved.factoryId, earlier->chip, earlier->settingsText()} : saved;
}

std::vector<PortCandidate> GpioLinesFactory::candidates(int32_t) const { return gpioChipCandidates(m_system); }

GpioLinesSettings GpioLinesFactory::defaultSettings() const
{
    GpioLinesSettings settings;
    const std::vector<std::string> paths = m_system.chipPaths();
    // Without chips the settings go back as constructed, and opening them reports the failure.
    if (paths.empty())
        return settings;
    // The fallback when no label matches: the first path, which is the lowest number because
    // chipPaths sorts them.
    settings.chip = paths.front();
    for (const std::string &path : paths) {
        int error = 0;
        const std::unique_ptr<GpioChip> chip = m_system.open(path, error);
        // A chip that cannot be opened counts as unlabelled, so it does not match and the search
        // goes on.
        const std::string label = chip ? chip->label() : "";
        if (RaspberryPiHeader::isHeaderChip(label)) {
            settings.chip = path;
            // The first match wins: if only gpiochip4 is labelled "pinctrl-rp1", it is chosen over
            // gpiochip0.
            break;
        }
    }
    return settings;
}

GpioChipDescription GpioLinesFactory::describeChip(const std::string &path) const
{
    return describeGpioChip(m_system, path);
}
