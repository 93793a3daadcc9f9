// The one place that names the port backends: a new backend is its file pair and one line here.
#include "core/ports/backend_list.h"

#include "core/ports/device_calls.h"
#include "core/ports/direct_io/backend.h"
#include "core/ports/direct_io/port_io.h"
#include "core/ports/gpio/chip.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"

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
