// The Raspberry Pi header's pins by BCM line, and its GPIO chip's labels.
#include "core/ports/gpio/raspberry_pi.h"

int RaspberryPiHeader::pin(unsigned line)
{
    // Pins by BCM number, GPIO0 to GPIO27.
    static constexpr std::array<int, 28> pins{27, 28, 3,  5,  7,  29, 31, 26, 24, 21, 19, 23, 32, 33,
                                              8,  10, 36, 11, 12, 35, 38, 40, 15, 16, 18, 22, 37, 13};
    return line < pins.size() ? pins[line] : 0;
}

bool RaspberryPiHeader::isHeaderChip(const std::string &label)
{
    return label.rfind("pinctrl-bcm", 0) == 0 || label.rfind("pinctrl-rp1", 0) == 0;
}
