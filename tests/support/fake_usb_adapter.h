// A fake USB bit-bang adapter and a fake kernel device tree listing adapters, so every outcome can be produced without hardware.
#pragma once

#include "core/ports/port_backend_factory.h"
#include "core/ports/usb_bitbang/io.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

// What the fake adapters answer; a test sets the failure it wants. Reset with `fakeUsb() = {}`.
struct FakeUsb {
    UsbOpenError openError = UsbOpenError::None; // open() fails with this
    bool refuseBitBang = false; // startBitBang() fails
    bool unplugged = false; // transfers, pin reads and opening fail from now on
    uint8_t inputPins = 0x40; // levels of the input pins (BLINK high)
    uint8_t latch = 0; // the last byte put on the pins
    int opened = 0; // channels opened
    UsbAdapterAddress lastAddress; // the last channel open() was asked for
    uint8_t outputs = 0; // the output mask bit-bang mode was started with
    int baudSetting = 0; // and its rate setting
    std::vector<std::vector<uint8_t>> transfers; // the bytes of every USB write, one entry per write
    int pinReads = 0;
};
FakeUsb &fakeUsb();
UsbBitBangDriver &fakeUsbDriver();

// A fake /sys/bus/usb/devices tree. Each adapter as "name=pid:bcd:serial:product:drivers", with
// `drivers` the driver bound to each channel, comma-separated ("ftdi_sio,"), ids in hex:
// "1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio".
class FakeUsbDevices
{
public:
    explicit FakeUsbDevices(const QStringList &adapters = {});
    std::string root() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

// The USB bit-bang backend alone over the fake adapters listed under `sysRoot`.
PortBackendFactories fakeUsbBackends(const std::string &sysRoot);
