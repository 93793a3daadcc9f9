// Hardware ids for the command line, and the saved choices it shares with the window.
#include "cli/hardware_choice.h"

#include "core/ports/simulated_port.h"

#include <QSettings>

namespace
{
constexpr std::string_view Automatic = "automatic";
}

std::vector<HardwareEntry> listHardware(const PortBackendFactories &factories, int32_t base)
{
    std::vector<HardwareEntry> list;
    for (const std::unique_ptr<PortBackendFactory> &f : factories)
        for (const PortCandidate &c : f->candidates(base))
            list.push_back({hardwareId({f->id(), c.device, {}}), c.label + (c.detail.empty() ? "" : " — " + c.detail)});
    list.push_back({SimulatedPort::Id, "the simulated port: the writes reach only the virtual chips"});
    return list;
}

std::string hardwareId(const PortSelection &selection)
{
    if (selection.automatic())
        return std::string(Automatic);
    if (selection.device.empty())
        return selection.factoryId;
    return selection.factoryId + ":" + selection.device;
}

std::optional<PortSelection> selectionFromId(std::string_view id, const PortBackendFactories &factories,
                                             std::string &error)
{
    if (id == Automatic)
        return PortSelection{};
    if (id == SimulatedPort::Id)
        return PortSelection{SimulatedPort::Id, {}, {}};
    const size_t colon = id.find(':');
    const std::string_view factoryId = id.substr(0, colon);
    const std::string_view device = colon == std::string_view::npos ? std::string_view{} : id.substr(colon + 1);
    std::string known;
    for (const std::unique_ptr<PortBackendFactory> &f : factories) {
        if (f->id() == factoryId && (colon == std::string_view::npos || !device.empty()))
            return f->fromEarlierForm({f->id(), std::string(device), {}});
        known += ", " + f->id();
    }
    error = "no hardware is called \"" + std::string(id) + "\": give " + std::string(Automatic) + ", "
            + SimulatedPort::Id + known + " or one of them with a device, as `list` prints them";
    return std::nullopt;
}

PortSelection savedHardware(int32_t base)
{
    // Where and how the window's Hardware… dialog keeps the choice for each port address.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "kld-testbench", "kld-testbench");
    settings.beginGroup("ports/" + QString::fromStdString(portAddressText(base)));
    return {settings.value("backend").toString().toStdString(), settings.value("device").toString().toStdString(),
            settings.value("settings").toString().toStdString()};
}
