// The Linux buses choice as text, for the saved hardware choice and the port layer's candidate ids; read back strictly.
#include "core/ports/linux_buses/settings.h"

#include "core/ports/settings_fields.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace
{
constexpr std::string_view None = "none";

std::string deviceText(const std::string &device) { return device.empty() ? std::string(None) : device; }

// A device path as a saved choice may hold one: absolute, printable, or "none".
bool readDevice(std::string_view value, std::string &device)
{
    if (value == None) {
        device.clear();
        return true;
    }
    if (value.size() < 2 || value.front() != '/'
        || std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    device = std::string(value);
    return true;
}

template <class Number> bool readNumber(std::string_view text, Number &number)
{
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && rest == text.data() + text.size();
}
} // namespace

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
            good = readDevice(value, settings.spi);
        } else if (key == "clock") {
            which = 1;
            good =
                readNumber(value, settings.clockHz) && settings.clockHz >= MinClockHz && settings.clockHz <= MaxClockHz;
        } else if (key == "i2c") {
            which = 2;
            good = readDevice(value, settings.i2c);
        } else if (key == "blink") {
            which = 3;
            const size_t colon = value.rfind(':');
            good = value == None
                   || (colon != std::string_view::npos && readDevice(value.substr(0, colon), settings.blinkChip)
                       && !settings.blinkChip.empty() && readNumber(value.substr(colon + 1), settings.blinkLine));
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
    const auto decimal = [](uint32_t value, uint32_t unit, const char *name) {
        std::string text = std::to_string(value / unit);
        // One decimal where it is not a whole number of units: "1.2 MHz".
        const uint32_t tenth = value % unit / (unit / 10);
        if (tenth) {
            text += '.';
            text += char('0' + tenth);
        }
        text += ' ';
        return text.append(name);
    };
    if (hz >= 1'000'000)
        return decimal(hz, 1'000'000, "MHz");
    if (hz >= 1'000)
        return decimal(hz, 1'000, "kHz");
    return std::to_string(hz) + " Hz";
}
