// The kernel's SPI devices and I²C buses, and the chip addresses its drivers hold, read from sysfs without opening any device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the kernel lists the buses; tests point it at fake trees.
struct LinuxBusTrees {
    std::string sysRoot = "/sys";
    std::string devDir = "/dev";
};

// One device as a chooser lists it.
struct LinuxBusDevice {
    std::string path; // "/dev/spidev0.0", "/dev/i2c-1"
    std::string name; // "SPI bus 0, chip select 0"; the I²C adapter's name, "bcm2835 (i2c@7e804000)"
    bool operator==(const LinuxBusDevice &) const = default;
};

// The spidev devices (class/spidev), in bus and chip-select order.
std::vector<LinuxBusDevice> listSpiDevices(const LinuxBusTrees &trees);
// The i2c-dev buses (class/i2c-dev) with the kernel's adapter names, in bus number order.
std::vector<LinuxBusDevice> listI2cBuses(const LinuxBusTrees &trees);

// The kernel drivers bound to chips on the I²C bus `i2cDevice` ("/dev/i2c-1"), by 7-bit address:
// an empty name where none is (bus/i2c/devices/1-0050/driver names "at24" at 0x50).
using BoundDrivers = std::vector<std::string>; // 128 entries
BoundDrivers boundDrivers(const LinuxBusTrees &trees, const std::string &i2cDevice);
