// The GPIO line choice as a device and settings text, and the text earlier versions saved.
#include "core/ports/gpio_lines/settings.h"

#include "core/ports/gpio/chip.h"

#include "core/ports/settings_fields.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace
{
// Turns a choice of GPIO lines into its settings text and reads it back. settingsText() leaves the
// chip out, because the device is kept beside the text; fromChoice() joins the two again and
// refuses a "chip" field. fromEarlierText() takes the one-string form, where the chip is a field
// or the whole text. Both readers fill a local object through parseFields() and hand it out only
// once isChipPath() has accepted the chip, so a failed parse leaves nothing half set for the
// caller.
bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parseLines(std::string_view text, std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t end = std::min(text.find(','), text.size());
        const std::string_view number = text.substr(0, end);
        const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), lines[i]);
        if (!allDigits(number) || error != std::errc() || rest != number.data() + number.size()
            || lines[i] > GpioLinesSettings::MaxLine)
            return false;
        const bool last = i + 1 == lines.size();
        // The text has to end exactly at the last number: "17,27" fails at the second one, where
        // the text is used up too early, and a comma after the sixth fails because text is still
        // left.
        if (last != (end == text.size()))
            return false; // too few or too many numbers
        text.remove_prefix(last ? end : end + 1);
    }
    return true;
}

// Reads "key=value;…" fields into `settings`: "lines" and "i2c" always, "chip" where `chip` is
// given. False on anything else.
bool parseFields(std::string_view text, GpioLinesSettings &settings, std::string *chip)
{
    return readSettingsFields(text, [&](std::string_view key, std::string_view value) {
        // With a null `chip` the key falls through to the final false, so fromChoice() refuses a
        // text that names a chip of its own.
        if (key == "chip" && chip && !value.empty()) {
            *chip = std::string(value);
            return true;
        }
        if (key == "lines")
            return parseLines(value, settings.lines);
        if (key == "i2c" && (value == "transistor" || value == "open-drain")) {
            settings.i2c = value == "open-drain" ? GpioLinesSettings::I2cDrive::OpenDrain
                                                 : GpioLinesSettings::I2cDrive::TransistorStage;
            return true;
        }
        return false;
    });
}
} // namespace

std::string GpioLinesSettings::settingsText() const
{
    std::string text = "lines=";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(lines[i]);
    }
    text += i2c == I2cDrive::OpenDrain ? ";i2c=open-drain" : ";i2c=transistor";
    return text;
}

bool GpioLinesSettings::isChipPath(const std::string &device) { return isGpioChipPath(device); }

std::optional<GpioLinesSettings> GpioLinesSettings::fromChoice(const std::string &device, const std::string &settings)
{
    GpioLinesSettings choice;
    if (!isChipPath(device) || !parseFields(settings, choice, nullptr))
        return std::nullopt;
    choice.chip = device;
    return choice;
}

std::optional<GpioLinesSettings> GpioLinesSettings::fromEarlierText(const std::string &text)
{
    GpioLinesSettings settings;
    std::string chip;
    if (text.find('=') == std::string::npos)
        chip = text;
    else if (!parseFields(text, settings, &chip))
        return std::nullopt;
    // "gpiochip1" named the device /dev/gpiochip1.
    settings.chip = chip.find('/') == std::string::npos ? "/dev/" + chip : chip;
    // A text with fields but no "chip" leaves the name empty and arrives here as "/dev/", which is
    // refused instead of falling back to the default chip.
    if (!isChipPath(settings.chip))
        return std::nullopt;
    return settings;
}
