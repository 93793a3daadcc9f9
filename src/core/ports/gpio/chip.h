// The few GPIO character-device operations the GPIO-lines backend needs, behind an interface tests replace with a fake chip.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The only GPIO chip paths a choice names, "/dev/gpiochipN" (up to four ASCII digits), and the
// highest line offset (the kernel counts a chip's lines in 16 bits): one shape for every backend
// that takes a GPIO line.
bool isGpioChipPath(std::string_view path);
inline constexpr unsigned MaxGpioLine = 65535;

// What the kernel reports about one line of a chip.
struct GpioLineInfo {
    std::string name; // the kernel's name for it ("GPIO17"); empty when the chip names none
    bool used = false; // requested by someone (a driver, another program, or us)
    std::string consumer; // who holds it, when used and named
};

// One opened GPIO chip. It requests at most one group of outputs and one input, and gives both
// back when destroyed.
class GpioChip
{
public:
    virtual ~GpioChip() = default;
    virtual std::string name() const = 0; // "gpiochip0"
    virtual std::string label() const = 0; // "pinctrl-bcm2711"
    virtual unsigned lineCount() const = 0;
    // As the kernel reports it now.
    virtual GpioLineInfo lineInfo(unsigned offset) = 0;
    // Requests `offsets` as outputs in one request, bit i of `levels` the first value of line i.
    // `openDrain` applies to the whole request: one request carries one set of flags. Returns 0,
    // or the errno of the failing call.
    virtual int requestOutputs(std::span<const unsigned> offsets, uint8_t levels, bool openDrain,
                               const char *consumer) = 0;
    // Requests `offset` as an input. 0 or an errno.
    virtual int requestInput(unsigned offset, const char *consumer) = 0;
    // Sets every requested output at once, with one call to the kernel: bit i of `levels` is line
    // i of the request. 0 or an errno.
    virtual int setOutputs(uint8_t levels) = 0;
    // The requested input's level (0 or 1), or minus an errno.
    virtual int readInput() = 0;
};

// Finds and opens GPIO chips: libgpiod on the real system, a fake in the tests.
class GpioSystem
{
public:
    virtual ~GpioSystem() = default;
    // The chip devices present ("/dev/gpiochip0", …), in number order.
    virtual std::vector<std::string> chipPaths() const = 0;
    // The chip at `path`, or null with the errno in `error`.
    virtual std::unique_ptr<GpioChip> open(const std::string &path, int &error) const = 0;
};

// libgpiod on /dev. The program's main passes it in; nothing defaults to it.
const GpioSystem &libgpiodSystem();
