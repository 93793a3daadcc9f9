// The Linux buses choice as text, for the saved hardware choice and the port layer's candidate ids; read back strictly.
#include "core/ports/linux_buses/settings.h"

#include "core/ports/gpio/chip.h"
#include "core/ports/settings_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace
{
constexpr std::string_view None = "none";

std::string deviceText(const std::string &device) { return device.empty() ? std::string(None) : device; }

// A number as the kernel writes it in a device's name: ASCII digits, no leading zero, at most `max`.
std::optional<unsigned> kernelNumber(std::string_view text, unsigned max)
{
    if (text.empty() || text.size() > 7 || (text.size() > 1 && text[0] == '0')
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number <= max ? std::optional<unsigned>(number) : std::nullopt;
}

// A device of the shape `isDevice` takes, or "none".
bool readDevice(std::string_view value, std::string &device, bool (*isDevice)(std::string_view))
{
    if (value == None) {
        device.clear();
        return true;
    }
    if (!isDevice(value))
        return false;
    device = std::string(value);
    return true;
}

// "/dev/gpiochip0:25", in the GPIO lines' own shape for a chip and a line, or "none".
bool readBlinkLine(std::string_view value, LinuxBusSettings &settings)
{
    if (value == None)
        return true;
    const size_t colon = value.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string chip(value.substr(0, colon));
    const std::string_view line = value.substr(colon + 1);
    unsigned offset = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), offset);
    if (!isGpioChipPath(chip) || line.empty() || error != std::errc() || end != line.data() + line.size()
        || !std::isdigit(static_cast<unsigned char>(line[0])) || offset > MaxGpioLine)
        return false;
    settings.blinkChip = chip;
    settings.blinkLine = offset;
    return true;
}

template <class Number> bool readNumber(std::string_view text, Number &number)
{
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && rest == text.data() + text.size();
}
} // namespace

bool LinuxBusSettings::isSpiDevicePath(std::string_view path)
{
    constexpr std::string_view stem = "/dev/spidev";
    if (!path.starts_with(stem))
        return false;
    path.remove_prefix(stem.size());
    const size_t dot = path.find('.');
    return dot != std::string_view::npos && kernelNumber(path.substr(0, dot), MaxSpiBus)
           && kernelNumber(path.substr(dot + 1), MaxChipSelect);
}

bool LinuxBusSettings::isI2cBusPath(std::string_view path) { return i2cBusNumber(path).has_value(); }

std::optional<unsigned> LinuxBusSettings::i2cBusNumber(std::string_view path)
{
    constexpr std::string_view stem = "/dev/i2c-";
    return path.starts_with(stem) ? kernelNumber(path.substr(stem.size()), MaxI2cBus) : std::nullopt;
}

std::string LinuxBusSettings::toString() const
{
    return "spi=" + deviceText(spi) + ";clock=" + std::to_string(clockHz) + ";i2c=" + deviceText(i2c)
           + ";blink=" + (hasBlinkLine() ? blinkChip + ":" + std::to_string(blinkLine) : std::string(None));
}

std::optional<LinuxBusSettings> LinuxBusSettings::fromString(const std::string &text)
{
    if (text.empty() || text.size() > MaxTextLength)
        return std::nullopt;
    LinuxBusSettings settings;
    bool seen[4] = {}; // spi, clock, i2c, blink
    const bool read = readSettingsFields(text, [&](std::string_view key, std::string_view value) {
        int which = -1;
        bool good = false;
        if (key == "spi") {
            which = 0;
            good = readDevice(value, settings.spi, isSpiDevicePath);
        } else if (key == "clock") {
            which = 1;
            good =
                readNumber(value, settings.clockHz) && settings.clockHz >= MinClockHz && settings.clockHz <= MaxClockHz;
        } else if (key == "i2c") {
            which = 2;
            good = readDevice(value, settings.i2c, isI2cBusPath);
        } else if (key == "blink") {
            which = 3;
            good = readBlinkLine(value, settings);
        }
        if (which < 0 || !good || seen[which])
            return false;
        seen[which] = true;
        return true;
    });
    // The devices must be named, if only as none; the clock may be left to its default.
    if (!read || !seen[0] || !seen[2] || !seen[3])
        return std::nullopt;
    return settings;
}

std::string clockText(uint32_t hz)
{
    // `value` in thousandths of `unit`, with the decimals it needs: "1.25", "10".
    const auto decimal = [](uint64_t thousandths, const char *unit) {
        std::string text = std::to_string(thousandths / 1000);
        if (uint64_t rest = thousandths % 1000) {
            std::string digits = std::to_string(rest);
            digits.insert(0, 3 - digits.size(), '0');
            digits.erase(digits.find_last_not_of('0') + 1);
            text += '.' + digits;
        }
        return text + ' ' + unit;
    };
    if (hz >= 1'000'000)
        return decimal((uint64_t(hz) + 500) / 1000, "MHz"); // to the nearest kHz
    if (hz >= 1'000)
        return decimal(hz, "kHz");
    return std::to_string(hz) + " Hz";
}
