// The GPIO line choice as text, for the saved hardware choice and the port layer's candidate ids.
#include "core/ports/gpio_lines_settings.h"

#include "core/ports/settings_fields.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace
{
// "gpiochip1" names the device /dev/gpiochip1.
std::string chipPath(const std::string &chip) { return chip.find('/') == std::string::npos ? "/dev/" + chip : chip; }

// Numbers are written straight into `lines`, so after a false the first entries may already be
// changed; fromString() then drops its whole object.
bool parseLines(std::string_view text, std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t end = std::min(text.find(','), text.size());
        const std::string_view number = text.substr(0, end);
        const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), lines[i]);
        // The number has to fill its field: "17a" stops before the "a", and "17,,22" has an empty
        // second field. One too large for unsigned comes back as an error.
        if (error != std::errc() || rest != number.data() + number.size() || number.empty())
            return false;
        const bool last = i + 1 == lines.size();
        if (last != (end == text.size()))
            return false; // too few or too many numbers
        text.remove_prefix(last ? end : end + 1);
    }
    return true;
}
} // namespace

std::string GpioLinesSettings::toString() const
{
    std::string text = "chip=" + chip + ";lines=";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(lines[i]);
    }
    text += i2c == I2cDrive::OpenDrain ? ";i2c=open-drain" : ";i2c=transistor";
    return text;
}

std::optional<GpioLinesSettings> GpioLinesSettings::fromString(const std::string &text)
{
    GpioLinesSettings settings;
    // Without "=" the text can only be a chip alone, which keeps the default lines and drive.
    if (text.find('=') == std::string::npos) {
        if (text.empty() || text.find(';') != std::string::npos)
            return std::nullopt;
        settings.chip = chipPath(text);
        return settings;
    }
    // The object starts with a default chip, so a text without "chip" would otherwise pass for a
    // choice of that one. "lines" and "i2c" may be left out and then keep their defaults.
    bool haveChip = false;
    const bool read = readSettingsFields(text, [&](std::string_view key, std::string_view value) {
        if (key == "chip" && !value.empty()) {
            settings.chip = chipPath(std::string(value));
            haveChip = true;
            return true;
        }
        if (key == "lines")
            return parseLines(value, settings.lines);
        if (key == "i2c" && (value == "transistor" || value == "open-drain")) {
            settings.i2c = value == "open-drain" ? I2cDrive::OpenDrain : I2cDrive::TransistorStage;
            return true;
        }
        // An unknown key, an empty chip or an unknown drive ends here and makes the text
        // unreadable, rather than being skipped.
        return false;
    });
    if (!read || !haveChip)
        return std::nullopt;
    return settings;
}
