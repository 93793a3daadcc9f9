// Fake spidev and i2c-dev devices behind the character-device seam, and a fake sysfs tree listing them, so every outcome of the Linux buses backend can be produced without a bus.
#pragma once

#include "core/ports/device_calls.h"
#include "core/ports/linux_buses/backend.h"

#include <QTemporaryDir>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

// One fake SPI device (/dev/spidevB.C): what it was set to, the messages it took, what fails.
struct FakeSpiDevice {
    int openErrno = 0; // open() fails with this
    unsigned long refuse = 0; // this setting request fails …
    int refuseErrno = EINVAL; // … with this
    int messageErrno = 0; // every SPI_IOC_MESSAGE fails with this (the device gone)

    int mode = -1; // as SPI_IOC_WR_MODE set it
    int bitsPerWord = -1;
    uint32_t maxSpeedHz = 0;
    std::vector<std::vector<uint8_t>> frames; // the bytes of every message, one transfer each
    DeviceNode node; // who may open it, as node() answers (not known by default)
    std::vector<uint32_t> speeds; // each transfer's clock
    std::vector<int> transfersPerMessage; // how many transfers each message held
    bool open = false;
};

// One I²C write transaction an adapter was given: address and bytes, and whether a chip answered.
struct FakeI2cTransaction {
    int address = 0;
    std::vector<uint8_t> bytes;
    bool answered = true;
    bool operator==(const FakeI2cTransaction &) const = default;
};

// One fake I²C bus (/dev/i2c-N).
struct FakeI2cBus {
    int openErrno = 0;
    unsigned long functions = 0x0eff0009; // plain I²C and every SMBus transfer, as most adapters
    int funcsErrno = 0; // I2C_FUNCS fails with this
    std::set<int> absent; // addresses no chip answers at
    int absentErrno = ENXIO; // what the adapter reports for them
    int transferErrno = 0; // every transfer fails with this (the adapter gone)
    std::set<int> driverHeld; // I2C_SLAVE refuses these with EBUSY
    DeviceNode node; // who may open it, as node() answers (not known by default)

    std::vector<FakeI2cTransaction> transactions; // every transaction tried, in order
    int rdwrCalls = 0, smbusCalls = 0, slaveCalls = 0;
    int slave = -1; // as I2C_SLAVE set it
    int askedFor = -1; // the address I2C_SLAVE was asked for since the last transaction
    int unasked = 0; // transactions whose address I2C_SLAVE was not asked for just before
    bool open = false;
};

// The fake devices by path. Reset with `fakeLinuxBuses() = {}`.
struct FakeLinuxBuses {
    std::map<std::string, FakeSpiDevice> spi;
    std::map<std::string, FakeI2cBus> i2c;
    int ioctls = 0; // every ioctl to any of them
    std::vector<std::string> opens; // every path open() was asked for, known or not

    bool owns(const std::string &path) const { return spi.count(path) || i2c.count(path); }
};
FakeLinuxBuses &fakeLinuxBuses();
// The calls that reach the fake devices. Paths it does not know get ENOENT.
DeviceCalls &fakeLinuxBusCalls();

// A fake sysfs: class/spidev, class/i2c-dev (with each adapter's name) and bus/i2c/devices (with
// the drivers bound to chips).
class FakeBusTree
{
public:
    FakeBusTree();
    void addSpi(const std::string &name) const; // "spidev0.0"
    // "i2c-1", "bcm2835 (i2c@7e804000)"; `pciClass` ("0x0c0500"): the adapter sits on a PCI
    // function of that class, as a PC's chipset SMBus controller does.
    void addI2c(const std::string &name, const std::string &adapter, const std::string &pciClass = {}) const;
    // "1-0050", "at24": listed in sysfs, and the fake bus of that number (if any) refuses the
    // address as the kernel does.
    void bind(const std::string &chip, const std::string &driver) const;
    // The driver of "1-0050" lets it go: the link gone, the address free again.
    void unbind(const std::string &chip) const;
    LinuxBusTrees trees() const { return {m_dir.path().toStdString()}; }

private:
    QTemporaryDir m_dir;
    mutable int m_functions = 0; // PCI functions made for adapters so far
};

// The buses most tests start from, listed in `tree` and answering as fake devices: spidev0.0 (and
// spidev0.1, listed only), i2c-1 "bcm2835 (i2c@7e804000)" and i2c-7 "MCP2221 usb-i2c bridge".
void addCommonBuses(FakeBusTree &tree);

// The Linux buses backend alone over the fake devices and the fake GPIO chips, the kernel's lists in `tree`.
PortBackendFactories fakeLinuxBusBackends(const FakeBusTree &tree);
