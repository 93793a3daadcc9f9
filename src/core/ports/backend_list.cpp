// The one place that names the port backends: a new backend is its file pair and one line here.
#include "core/ports/backend_list.h"

#include "core/ports/direct_io_backend.h"
#include "core/ports/gpio_lines_backend.h"
#include "core/ports/ppdev_backend.h"
#include "core/ports/usb_bitbang_backend.h"

PortBackendFactories standardPortBackends()
{
    PortBackendFactories list;
    list.push_back(std::make_unique<PpdevFactory>());
    // Only where ppdev found nothing at the address (see lettingOthersTry).
    list.push_back(std::make_unique<DirectIoFactory>());
    // Never automatic: an adapter serves an address only when the user chose it.
    list.push_back(std::make_unique<UsbBitBangFactory>());
    // Only when the user chooses it (servesAutomatically is false).
    list.push_back(std::make_unique<GpioLinesFactory>());
    return list;
}
