// The panel's pure rules: driver-number captions and chain enabling.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace Panel
{

// A number written with one leading blank where a minus sign would go: 3 -> " 3", -3 -> "-3".
QString signBlank(int16_t n);

// Caption of the current-driver label: "Current Driver is  3" for the SPI chain, or the seven
// I2C address bits of the driver with "x" for the read/write bit ("Current Addrs 1010011x").
QString currentDriverCaption(bool spi, int16_t driver, std::string_view addressPattern);

// Caption of the chain frame for the chip type.
QString cascadeCaption(bool spi, std::string_view addressPattern);

// Which chain controls may be used: the current-driver label, bar and auto-increment box
// together, and the global-write box.
struct ChainEnabling {
    bool currentDriverControls = false;
    bool globalWriteBox = false;
    bool operator==(const ChainEnabling &) const = default;
};
ChainEnabling chainEnabling(int driverCount, bool globalWriteChecked);

// The driver after `current` in a chain of `count`, wrapping from the last to 1.
int16_t nextDriver(int16_t current, int16_t count);

} // namespace Panel
