// The GPIO chip operations on the real system, through libgpiod (its 1.6 interface, as Debian 12 ships it).
#include "core/ports/gpio/chip.h"

#include <gpiod.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// libgpiod gives null for a line without a name or a consumer, and building a std::string from
// null is undefined, so null becomes the empty string that GpioLineInfo uses for "none".
std::string text(const char *s) { return s ? s : ""; }
// Callers read 0 as success, so a failed call that left errno at 0 is reported as EIO. Use it
// straight after the failing call, before another call can change errno.
int lastError() { return errno ? errno : EIO; }

// Owns one open libgpiod chip. The line handles it keeps belong to that chip and are valid only
// until the destructor closes it.
class GpiodChip final : public GpioChip
{
public:
    // Takes ownership of `chip`. The bulk starts with no lines, so the loop in setOutputs has a
    // defined count even before a request.
    explicit GpiodChip(gpiod_chip *chip) : m_chip(chip) { gpiod_line_bulk_init(&m_outputs); }
    // Closing the chip releases every line requested through it.
    ~GpiodChip() override { gpiod_chip_close(m_chip); }
    // A copy would close the same chip a second time.
    GpiodChip(const GpiodChip &) = delete;
    GpiodChip &operator=(const GpiodChip &) = delete;

    std::string name() const override { return text(gpiod_chip_name(m_chip)); }
    std::string label() const override { return text(gpiod_chip_label(m_chip)); }
    unsigned lineCount() const override { return gpiod_chip_num_lines(m_chip); }

    GpioLineInfo lineInfo(unsigned offset) override
    {
        GpioLineInfo info;
        gpiod_line *line = gpiod_chip_get_line(m_chip, offset);
        // A line that cannot be looked up comes back as the default: unnamed and not used.
        if (!line)
            return info;
        // libgpiod keeps what it read at the first look; another program may have taken the line since.
        gpiod_line_update(line);
        info.name = text(gpiod_line_name(line));
        info.used = gpiod_line_is_used(line);
        info.consumer = text(gpiod_line_consumer(line));
        return info;
    }

    int requestOutputs(std::span<const unsigned> offsets, uint8_t levels, bool openDrain, const char *consumer) override
    {
        // Eight entries, one for each bit of `levels`; the size check below keeps the copy loop
        // inside both arrays.
        unsigned list[8];
        int values[8];
        if (offsets.empty() || offsets.size() > std::size(list))
            return EINVAL;
        for (size_t i = 0; i < offsets.size(); ++i) {
            list[i] = offsets[i];
            // The shift binds tighter than the mask: levels 0b00101 for five lines gives 1, 0, 1,
            // 0, 0.
            values[i] = levels >> i & 1;
        }
        gpiod_line_bulk bulk;
        if (gpiod_chip_get_lines(m_chip, list, unsigned(offsets.size()), &bulk) != 0)
            return lastError();
        const int flags = openDrain ? GPIOD_LINE_REQUEST_FLAG_OPEN_DRAIN : 0;
        if (gpiod_line_request_bulk_output_flags(&bulk, consumer, flags, values) != 0)
            return lastError();
        // Kept only once the request is granted. setOutputs depends on the bulk keeping the order
        // of `offsets`, since it matches bit i to line i.
        m_outputs = bulk;
        return 0;
    }

    int requestInput(unsigned offset, const char *consumer) override
    {
        gpiod_line *line = gpiod_chip_get_line(m_chip, offset);
        if (!line || gpiod_line_request_input(line, consumer) != 0)
            return lastError();
        // Set only after the kernel grants the request, so a non-null m_input means there is an
        // input to read.
        m_input = line;
        return 0;
    }

    // One GPIOHANDLE_SET_LINE_VALUES ioctl for the whole request.
    int setOutputs(uint8_t levels) override
    {
        int values[8] = {};
        for (unsigned i = 0; i < m_outputs.num_lines && i < std::size(values); ++i)
            values[i] = levels >> i & 1;
        return gpiod_line_set_value_bulk(&m_outputs, values) == 0 ? 0 : lastError();
    }

    int readInput() override
    {
        // No call has failed here, so errno says nothing and the error is named directly.
        if (!m_input)
            return -EINVAL;
        const int value = gpiod_line_get_value(m_input);
        // lastError() is not 0, so a failure comes out below zero and cannot be mistaken for a low
        // level.
        return value < 0 ? -lastError() : value;
    }

private:
    gpiod_chip *m_chip;
    gpiod_line_bulk m_outputs;
    gpiod_line *m_input = nullptr;
};

class GpiodSystem final : public GpioSystem
{
public:
    std::vector<std::string> chipPaths() const override
    {
        // Sorted by number, not by text, which would put gpiochip10 before gpiochip2.
        std::vector<std::pair<unsigned long, std::string>> found;
        // With an error code the iterator does not throw: if /dev cannot be read, the loop ends
        // and the chips found so far are returned.
        std::error_code ec;
        for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // At most nine digits, so the number always fits.
            if (name.rfind("gpiochip", 0) != 0 || name.size() == 8 || name.size() > 17
                || !std::all_of(name.begin() + 8, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            // The name is known to be digits after the eight characters of "gpiochip", so stoul
            // cannot throw: "gpiochip12" gives 12.
            found.emplace_back(std::stoul(name.substr(8)), it->path().string());
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (auto &[number, path] : found)
            paths.push_back(std::move(path));
        return paths;
    }

    std::unique_ptr<GpioChip> open(const std::string &path, int &error) const override
    {
        // Cleared so that an old errno is not taken for the reason this open failed.
        errno = 0;
        gpiod_chip *chip = gpiod_chip_open(path.c_str());
        if (!chip) {
            error = lastError();
            return nullptr;
        }
        error = 0;
        return std::make_unique<GpiodChip>(chip);
    }
};
} // namespace

const GpioSystem &libgpiodSystem()
{
    // Built at the first call and kept until the program ends, so callers such as GpioLinesFactory
    // may hold the reference.
    static const GpiodSystem system;
    return system;
}
