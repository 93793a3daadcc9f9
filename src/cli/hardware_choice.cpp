// Hardware ids for the command line, and the saved choices it shares with the window.
#include "cli/hardware_choice.h"

#include "cli/message_text.h"
#include "core/ports/simulated/backend.h"
#include "words/port_words.h"

namespace
{
// Translates between the port layer's selections and the ids typed on a command line,
// FACTORY:DEVICE:SETTINGS. Listing asks each factory for its candidates and writes each as an id
// with a description, and the same candidate list is reused when a bare backend name is refused,
// so the ids offered there match those printed by the listing. Reading an id splits it, lets the
// factory bring it to today's form and asks the factory's own check before accepting it. No state
// is kept between calls.
constexpr std::string_view Automatic = "automatic";
}

namespace
{
// The whole choices `f` offers for `base`, each as `list` prints it.
std::vector<HardwareEntry> entriesOf(const PortBackendFactory &f, int32_t base)
{
    std::vector<HardwareEntry> list;
    const ActionWords words = ActionWords::commandLine();
    for (const PortCandidate &c : f.namedChoices(base)) {
        std::string description = c.label + (c.detail.empty() ? "" : " — " + c.detail);
        // A device that cannot serve stays in the list with its reason, so the user sees that it
        // was found.
        if (c.refusal.failed())
            description += " — cannot serve: " + portFaultText(c.refusal, words);
        if (c.caution.problem != PortProblem::None)
            description += " — caution: " + portFaultText(c.caution, words);
        list.push_back({hardwareId({f.id(), c.device, c.settings}), description});
    }
    return list;
}
} // namespace

std::vector<HardwareEntry> listHardware(const PortBackendFactories &factories, int32_t base)
{
    std::vector<HardwareEntry> list;
    for (const std::unique_ptr<PortBackendFactory> &f : factories) {
        const std::vector<HardwareEntry> entries = entriesOf(*f, base);
        list.insert(list.end(), entries.begin(), entries.end());
    }
    // No factory offers the simulated port here, so it is added by hand, after the real devices.
    list.push_back({SimulatedPort::Id, "the simulated port: the writes reach only the virtual chips"});
    return list;
}

std::string hardwareId(const PortSelection &selection)
{
    if (selection.automatic())
        return std::string(Automatic);
    std::string id = selection.factoryId;
    // The first colon is written even for an empty device when there are settings, so that
    // settings keep the third place: device "" and settings "a=1" give "NAME::a=1".
    if (!selection.device.empty() || !selection.settings.empty())
        id += ":" + selection.device;
    if (!selection.settings.empty())
        id += ":" + selection.settings;
    return id;
}

std::optional<PortSelection> selectionFromId(std::string_view id, const PortChooser &chooser, std::string &error,
                                             int32_t base)
{
    if (id == Automatic)
        return PortSelection{};
    if (id == SimulatedPort::Id)
        return PortSelection{SimulatedPort::Id, {}, {}};
    const size_t colon = id.find(':');
    // Without a colon, find() gives npos and substr() takes the whole id as the factory's name.
    const std::string factoryId(id.substr(0, colon));
    PortSelection selection{factoryId, {}, {}};
    if (colon != std::string_view::npos) {
        const std::string_view rest = id.substr(colon + 1);
        // Only the first two colons split the id, and later ones belong to the settings:
        // "linux-buses:buses:spi=none;blink=/dev/gpiochip0:5" keeps "/dev/gpiochip0:5" whole.
        const size_t second = rest.find(':');
        selection.device = std::string(rest.substr(0, second));
        if (second != std::string_view::npos)
            selection.settings = std::string(rest.substr(second + 1));
    }
    // A colon with no device after it ("ppdev:") goes to the refusal below, as an unknown name
    // does.
    if (const PortBackendFactory *f = chooser.factory(factoryId);
        f && (colon == std::string_view::npos || !selection.device.empty())) {
        // The conversion comes before the check, so the check and the caller both see today's
        // form.
        selection = f->fromEarlierForm(selection);
        // A backend that opens only what its settings name (the Linux buses) is never taken bare:
        // which bus it would take is not the user's word. The whole ids are offered instead.
        if (const PortFault bare = f->checkChoice(selection.device, selection.settings, base);
            bare.problem == PortProblem::ChoiceIncomplete) {
            error = std::string(id) + " names no bus: " + portFaultText(bare, ActionWords::commandLine());
            const std::vector<HardwareEntry> whole = entriesOf(*f, base);
            if (whole.empty())
                error += " This computer lists none now (see the README's Linux buses section to enable them).";
            else
                error += " One of these (in quotes: the shell ends a command at ';'):";
            for (const HardwareEntry &entry : whole)
                error += "\n  '" + entry.id + "'  " + entry.description;
            return std::nullopt;
        }
        return selection;
    }
    // Each name brings its own leading comma, because the list follows the simulated port's id in
    // the message.
    std::string known;
    for (const std::unique_ptr<PortBackendFactory> &f : chooser.factories())
        known += ", " + f->id();
    error = "no hardware is called " + quote(id) + ": give " + std::string(Automatic) + ", " + SimulatedPort::Id + known
            + " or one of them with a device, as `list` prints them";
    return std::nullopt;
}

SavedChoices::Read savedHardware(const PortChooser &chooser, int32_t base)
{
    return savedChoiceFor(chooser.factories(), SavedChoices(SavedChoices::defaultPath()), base);
}
