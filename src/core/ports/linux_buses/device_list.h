// The kernel's SPI devices and I²C buses, and the chip addresses its drivers hold, read from sysfs without opening any device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the kernel lists the buses; tests point it at fake trees. The devices themselves are always
// the kernel's nodes under /dev: the only paths the Linux buses open.
struct LinuxBusTrees {
    std::string sysRoot = "/sys";
};

// One device as a chooser lists it.
struct LinuxBusDevice {
    std::string path; // "/dev/spidev0.0", "/dev/i2c-1"
    std::string name; // "SPI bus 0, chip select 0"; the I²C adapter's name, "bcm2835 (i2c@7e804000)"
    // An I²C bus of a PC's chipset SMBus controller, where the memory modules' configuration
    // EEPROMs answer at 0x50–0x57: pcChipsetSmbus() of its adapter.
    bool pcSmbus = false;
    bool operator==(const LinuxBusDevice &) const = default;
};

// "/dev/i2c-1 — bcm2835 (i2c@7e804000)", "/dev/spidev0.0 — SPI bus 0, chip select 0": a device as
// the choosers list it.
std::string linuxBusDeviceText(const LinuxBusDevice &device);

// The spidev devices (class/spidev), in bus and chip-select order.
std::vector<LinuxBusDevice> listSpiDevices(const LinuxBusTrees &trees);
// The i2c-dev buses (class/i2c-dev) with the kernel's adapter names, in bus number order.
std::vector<LinuxBusDevice> listI2cBuses(const LinuxBusTrees &trees);

// Whether an I²C adapter is a PC chipset's SMBus controller, from the name its kernel driver gives
// it and the PCI class of the device it sits on ("0x0c0500"; empty when it is not on PCI). The
// chipsets' SMBus drivers name their adapters "SMBus <controller> adapter at <port>" ("SMBus I801
// adapter at efa0", "SMBus PIIX4 adapter port 0 at 0b00", "SMBus nForce2 adapter at 4c00",
// "SMBus2 AMD8111 adapter at …", one "SiS96x SMBus adapter at …"); a USB bridge that speaks
// SMBus names itself first ("CP2112 SMBus Bridge on hidraw0") and is none. PCI class 0x0c05 is
// an SMBus controller, whatever its driver calls it.
bool pcChipsetSmbus(std::string_view adapterName, std::string_view pciClass);

// The kernel drivers bound to chips on the I²C bus `i2cDevice` ("/dev/i2c-1"), by 7-bit address:
// an empty name where none is (bus/i2c/devices/1-0050/driver names "at24" at 0x50).
using BoundDrivers = std::vector<std::string>; // 128 entries
BoundDrivers boundDrivers(const LinuxBusTrees &trees, const std::string &i2cDevice);
