// Finding the USB bit-bang adapters that are plugged in, from the kernel's device tree, without opening any.
#pragma once

#include "core/ports/usb_bitbang/adapter_family.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One adapter as the kernel lists it.
struct UsbAdapter {
    std::string sysName; // the kernel's name for its place on the bus: "1-2.3"
    int bus = 0;
    int device = 0;
    uint16_t productId = 0;
    uint16_t release = 0; // bcdDevice
    UsbChipFamily family = UsbChipFamily::Unsupported;
    std::string product; // the adapter's own description: "FT232R USB UART"
    std::string manufacturer;
    std::string serial; // may be empty on some adapters
    // The kernel driver bound to each channel's interface now ("ftdi_sio"), empty when none.
    std::array<std::string, 4> channelDrivers;
};

// The adapters of the supported product ids under `sysRoot` (/sys/bus/usb/devices), in the
// kernel's order. Reads attribute files only: no device is opened.
std::vector<UsbAdapter> findUsbAdapters(const std::string &sysRoot);
