// The port's data bits D0–D4 and its BLINK input on Linux GPIO lines (libgpiod), and the factory that opens them.
#pragma once

#include "core/protocol/port_wiring.h"

#include "core/ports/gpio/chip.h"
#include "core/ports/gpio/lines.h"
#include "core/ports/gpio_lines/settings.h"
#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Why `settings` cannot take the lines of a chip named `chip` with `lineCount` lines as the kernel
// reports them now (`lineInfo`): a line the chip does not have, one chosen twice, one in use —
// except those in `givenBackFirst`, which the address asking holds and gives back before it opens
// its new choice. Nothing when they can be requested. The backend asks it before requesting the
// lines, and the chooser's editor asks it of what it shows: one check, one wording.
std::optional<PortFault> checkGpioLines(const std::string &chip, unsigned lineCount,
                                        const std::function<GpioLineInfo(unsigned)> &lineInfo,
                                        const GpioLinesSettings &settings,
                                        std::span<const unsigned> givenBackFirst = {});

class GpioLinesBackend final : public PortBackend
{
public:
    // The data byte the lines take when requested: only chip select high (SPI chips deselected,
    // clock low, I²C lines released), the levels every register write ends with.
    static constexpr uint8_t RestingData = PortWiring::RestingData;
    // The name the lines are requested under, which other programs see as their consumer.
    static constexpr const char *Consumer = "kld-testbench";

    // Opens the chip, checks the lines and requests them: the five outputs in one request at the
    // resting levels, then BLINK as an input. The failure says what is wrong and what to do.
    static PortProbe open(const GpioLinesSettings &settings, const GpioSystem &system);

    // One call sets all five outputs, so the edges of one write change together.
    void writeData(uint8_t value) override
    {
        if (m_error == 0)
            if (const int error = m_chip->setOutputs(uint8_t((value ^ m_invert) & PortWiring::DataLinesMask)))
                m_error = error;
    }
    void writeRun(std::span<const uint8_t> values) override
    {
        for (const uint8_t value : values)
            GpioLinesBackend::writeData(value);
    }
    bool readBlink() override;
    bool healthy() const override { return m_error == 0; }
    PortFault failure() const override;
    std::string describe() const override { return m_description; }

private:
    GpioLinesBackend(std::unique_ptr<GpioChip> chip, const GpioLinesSettings &settings);

    std::unique_ptr<GpioChip> m_chip; // its destruction gives the lines back
    uint8_t m_invert; // data bits whose line level is the opposite of the bit
    std::string m_description;
    int m_error = 0;
};

// Serves an address with the GPIO lines the user chose. Never automatically: outputs on a board's
// header may be wired to anything, so only the user's choice drives them.
class GpioLinesFactory final : public PortBackendFactory
{
public:
    static constexpr const char *Id = "gpio-lines";

    // Reaches the chips through `system` (libgpiodSystem() in the program, a fake in the tests).
    explicit GpioLinesFactory(const GpioSystem &system) : m_system(system) {}

    std::string id() const override { return Id; }
    std::string name() const override { return "GPIO lines (single-board computer)"; }
    bool servesAutomatically() const override { return false; }
    // The Raspberry Pi lines on the likeliest chip (defaultSettings()).
    PortProbe probe(int32_t base) override;
    // One per GPIO chip, its device the chip's path: "GPIO gpiochip0 — pinctrl-bcm2711", "54 lines".
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // A device is /dev/gpiochipN; the settings are the lines and the I²C drive
    // (GpioLinesSettings::settingsText), empty for the Raspberry Pi lines.
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;
    // Each of the six lines on its chip.
    std::vector<PortClaim> claims(const std::string &device, const std::string &settings) const override;
    // "GPIO gpiochip9".
    std::string deviceLabel(const std::string &device, const std::string &settings) const override;
    // Earlier versions saved the chip, the lines and the drive together as the device.
    PortSelection fromEarlierForm(const PortSelection &saved) const override;

    // The Raspberry Pi lines on the header's chip when one is found (its label names the Pi's
    // GPIO controller), else on the first chip.
    GpioLinesSettings defaultSettings() const;
    GpioChipDescription describeChip(const std::string &path) const;

private:
    const GpioSystem &m_system;
};
