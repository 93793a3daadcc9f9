// Reads the adapters' attributes (ids, strings, bound drivers) from the kernel's USB device tree.
#include "core/ports/usb_bitbang/adapter_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// The first line of an attribute file, or empty.
std::string attribute(const fs::path &dir, const char *name)
{
    std::ifstream in(dir / name);
    std::string line;
    std::getline(in, line);
    return line;
}

long number(const std::string &text, int base)
{
    try {
        return text.empty() ? -1 : std::stol(text, nullptr, base);
    } catch (...) {
        return -1;
    }
}

// The driver bound to an interface directory: the last part of its "driver" link.
std::string boundDriver(const fs::path &interfaceDir)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(interfaceDir / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

} // namespace

std::vector<UsbAdapter> findUsbAdapters(const std::string &sysRoot)
{
    std::vector<UsbAdapter> adapters;
    std::error_code ec;
    // increment(ec), not ++: this may run inside a port write, which must not throw.
    for (fs::directory_iterator it(sysRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        const std::string name = dir.filename().string();
        if (name.find(':') != std::string::npos) // an interface, not a device
            continue;
        if (number(attribute(dir, "idVendor"), 16) != UsbAdapterVendor)
            continue;
        const long product = number(attribute(dir, "idProduct"), 16);
        if (std::find(UsbAdapterProducts.begin(), UsbAdapterProducts.end(), product) == UsbAdapterProducts.end())
            continue;
        UsbAdapter a;
        a.sysName = name;
        a.productId = uint16_t(product);
        a.release = uint16_t(std::max(0L, number(attribute(dir, "bcdDevice"), 16)));
        a.family = usbChipFamily(a.productId, a.release);
        a.bus = int(number(attribute(dir, "busnum"), 10));
        a.device = int(number(attribute(dir, "devnum"), 10));
        a.product = attribute(dir, "product");
        a.manufacturer = attribute(dir, "manufacturer");
        a.serial = attribute(dir, "serial");
        // Channel A is interface 0, B interface 1, …, in the adapter's one configuration.
        for (size_t channel = 0; channel < a.channelDrivers.size(); ++channel)
            a.channelDrivers[channel] = boundDriver(fs::path(sysRoot) / (name + ":1." + std::to_string(channel)));
        adapters.push_back(std::move(a));
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const UsbAdapter &x, const UsbAdapter &y) { return x.sysName < y.sysName; });
    return adapters;
}
