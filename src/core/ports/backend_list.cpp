// The one place that names the port backends: a new backend is its folder and one line here.
#include "core/ports/backend_list.h"

#include "core/ports/device_calls.h"
#include "core/ports/direct_io/backend.h"
#include "core/ports/direct_io/port_io.h"
#include "core/ports/gpio/chip.h"
#include "core/ports/gpio/lines.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"

PortSystems realPortSystems()
{
    PortSystems systems{linuxDeviceCalls(), processorPortIo()};
    // The seams whose real side needs an external library, where this build has it.
#if KLD_WITH_USB_BITBANG
    systems.usb = &libftdiDriver();
#endif
#if KLD_WITH_GPIO
    systems.gpio = &libgpiodSystem();
#endif
    return systems;
}

PortBackendFactories standardPortBackends(const PortSystems &systems)
{
    PortBackendFactories list;
    list.push_back(std::make_unique<PpdevFactory>(systems.devices, systems.parallelPorts));
    // Only where ppdev found nothing at the address (see lettingOthersTry).
    list.push_back(std::make_unique<DirectIoFactory>(systems.portIo));
    // Never automatic: an adapter serves an address only when the user chose it.
    if (systems.usb)
        list.push_back(std::make_unique<UsbBitBangFactory>(*systems.usb, systems.usbDevices));
    // Only when the user chooses it (servesAutomatically is false).
    if (systems.gpio)
        list.push_back(std::make_unique<GpioLinesFactory>(*systems.gpio));
    // Only when the user chooses it: the kernel's SPI and I²C buses; without GPIO chips, no BLINK
    // line to choose.
    list.push_back(std::make_unique<LinuxBusFactory>(systems.devices, systems.gpio ? *systems.gpio : noGpioChips(),
                                                     systems.linuxBuses));
    return list;
}
