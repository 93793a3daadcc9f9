// The one place that names the port backends: a new backend is its file pair and one line here.
#include "core/ports/backend_list.h"

#include "core/ports/device_calls.h"
#include "core/ports/direct_io_backend.h"
#include "core/ports/gpio_chip.h"
#include "core/ports/gpio_lines_backend.h"
#include "core/ports/linux_buses/linux_bus_backend.h"
#include "core/ports/port_io.h"

PortSystems realPortSystems() { return {linuxDeviceCalls(), processorPortIo(), libftdiDriver(), libgpiodSystem()}; }

PortBackendFactories standardPortBackends(const PortSystems &systems)
{
    PortBackendFactories list;
    list.push_back(std::make_unique<PpdevFactory>(systems.devices, systems.parallelPorts));
    // Only where ppdev found nothing at the address (see lettingOthersTry).
    list.push_back(std::make_unique<DirectIoFactory>(systems.portIo));
    // Never automatic: an adapter serves an address only when the user chose it.
    list.push_back(std::make_unique<UsbBitBangFactory>(systems.usb, systems.usbDevices));
    // Only when the user chooses it (servesAutomatically is false).
    list.push_back(std::make_unique<GpioLinesFactory>(systems.gpio));
    // Only when the user chooses it: the kernel's SPI and I²C buses.
    list.push_back(std::make_unique<LinuxBusFactory>(systems.devices, systems.gpio, systems.linuxBuses));
    return list;
}
