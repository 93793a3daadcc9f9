// The port backends the program knows, in the order the automatic choice tries them, and the system pieces they reach the hardware through.
#pragma once

#include "core/ports/linux_buses/device_list.h"
#include "core/ports/port_backend_factory.h"
#include "core/ports/ppdev/backend.h"
#include "core/ports/usb_bitbang/backend.h"

class DeviceCalls;
class GpioSystem;
class PortIo;
class UsbBitBangDriver;

// What the backends reach the hardware through: the real pieces in the programs, fakes in the
// tests. Each backend takes the one it needs; a seam this build has no real side for (its library
// was not found) is null, and the backends on it are not in the list.
struct PortSystems {
    DeviceCalls &devices; // open/ioctl/close of character devices (ppdev, spidev, i2c-dev)
    PortIo &portIo; // ioperm/inb/outb (direct I/O)
    UsbBitBangDriver *usb = nullptr; // the USB bit-bang adapters (libftdi1)
    const GpioSystem *gpio = nullptr; // GPIO chips (libgpiod): the GPIO lines, the Linux buses' BLINK line
    PpdevSettings parallelPorts = {}; // where the kernel lists parallel ports and their devices
    UsbBitBangSettings usbDevices = {}; // where the kernel lists USB devices
    LinuxBusTrees linuxBuses = {}; // where the kernel lists SPI devices, I²C buses and their chips
};

// The operating system's and the libraries' own, for the programs' main to pass in: the USB
// adapters only in a build with libftdi1 (KLD_WITH_USB_BITBANG), the GPIO chips only with libgpiod
// (KLD_WITH_GPIO).
PortSystems realPortSystems();

// A fresh factory of every backend over `systems`, first tried first, each whose seam `systems`
// has. The simulated port is not among them: it serves whatever none of them serves.
PortBackendFactories standardPortBackends(const PortSystems &systems);
