// Reading the kernel's bus lists: directory names and small attribute files under sysfs, never a device.
#include "core/ports/linux_buses/device_list.h"

#include "core/ports/linux_buses/settings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>

namespace fs = std::filesystem;

namespace
{
// The number at the start of `text`, or -1; `rest` is what follows it.
long leadingNumber(std::string_view text, std::string_view &rest)
{
    long number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || number < 0)
        return -1;
    rest = text.substr(size_t(end - text.data()));
    return number;
}

// The names in `dir` that begin with `prefix`. increment(ec), not ++: this runs when a port is
// chosen, which must not throw.
std::vector<std::string> entries(const fs::path &dir, std::string_view prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(std::move(name));
    }
    return names;
}

// The first line of a small attribute file, at most 200 characters.
std::string firstLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (line.size() > 200)
        line.resize(200);
    return line;
}
} // namespace

std::vector<LinuxBusDevice> listSpiDevices(const LinuxBusTrees &trees)
{
    struct Found {
        long bus, select;
        std::string name;
    };
    std::vector<Found> found;
    for (std::string &name : entries(fs::path(trees.sysRoot) / "class/spidev", "spidev")) {
        // "spidevB.C": bus B, chip select C.
        std::string_view rest;
        const long bus = leadingNumber(std::string_view(name).substr(6), rest);
        std::string_view afterDot;
        const long select = rest.size() > 1 && rest[0] == '.' ? leadingNumber(rest.substr(1), afterDot) : -1;
        if (bus >= 0 && select >= 0 && afterDot.empty())
            found.push_back({bus, select, std::move(name)});
    }
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return std::tie(a.bus, a.select) < std::tie(b.bus, b.select); });
    std::vector<LinuxBusDevice> list;
    for (const Found &f : found)
        if (const std::string path = "/dev/" + f.name; LinuxBusSettings::isSpiDevicePath(path))
            list.push_back({path, "SPI bus " + std::to_string(f.bus) + ", chip select " + std::to_string(f.select)});
    return list;
}

std::vector<LinuxBusDevice> listI2cBuses(const LinuxBusTrees &trees)
{
    const fs::path classDir = fs::path(trees.sysRoot) / "class/i2c-dev";
    std::vector<std::pair<long, std::string>> found;
    for (std::string &name : entries(classDir, "i2c-")) {
        std::string_view rest;
        const long number = leadingNumber(std::string_view(name).substr(4), rest);
        if (number >= 0 && rest.empty())
            found.emplace_back(number, std::move(name));
    }
    std::sort(found.begin(), found.end());
    std::vector<LinuxBusDevice> list;
    for (const auto &[number, name] : found) {
        const std::string path = "/dev/" + name;
        if (!LinuxBusSettings::isI2cBusPath(path))
            continue;
        std::string adapter = firstLine(classDir / name / "name");
        // The adapter's parent: for a controller on PCI, the PCI function with its class.
        const bool smbus = pcChipsetSmbus(adapter, firstLine(classDir / name / "device/../class"));
        list.push_back({path, std::move(adapter), smbus});
    }
    return list;
}

std::string linuxBusDeviceText(const LinuxBusDevice &device)
{
    return device.path + (device.name.empty() ? "" : " — " + device.name);
}

bool pcChipsetSmbus(std::string_view adapterName, std::string_view pciClass)
{
    if (pciClass.starts_with("0x0c05"))
        return true;
    return adapterName.starts_with("SMBus ") || adapterName.starts_with("SMBus2 ")
           || adapterName.find(" SMBus adapter") != std::string_view::npos;
}

BoundDrivers boundDrivers(const LinuxBusTrees &trees, const std::string &i2cDevice)
{
    BoundDrivers bound(128);
    // "/dev/i2c-1": bus 1, whose chips the kernel lists as "1-0050" and so on.
    const std::optional<unsigned> bus = LinuxBusSettings::i2cBusNumber(i2cDevice);
    if (!bus)
        return bound;
    const std::string prefix = std::to_string(*bus) + "-";
    const fs::path devices = fs::path(trees.sysRoot) / "bus/i2c/devices";
    for (const std::string &name : entries(devices, prefix)) {
        // The address in four hexadecimal digits: "1-0050".
        const std::string_view hex = std::string_view(name).substr(prefix.size());
        unsigned address = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), address, 16);
        if (hex.size() != 4 || error != std::errc() || end != hex.data() + hex.size() || address >= bound.size())
            continue;
        std::error_code ec;
        const fs::path driver = fs::read_symlink(devices / name / "driver", ec);
        if (!ec)
            bound[address] = driver.filename().string();
    }
    return bound;
}
