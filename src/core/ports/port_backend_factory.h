// What the port layer asks of each kind of backend: can you serve this address, with what, and is a choice of yours well-formed.
#pragma once

#include "core/ports/port_backend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The outcome of asking a factory for a backend: the backend, or why not.
struct PortProbe {
    std::unique_ptr<PortBackend> backend;
    PortFault fault;

    static PortProbe served(std::unique_ptr<PortBackend> backend)
    {
        PortProbe p;
        p.backend = std::move(backend);
        return p;
    }
    static PortProbe failed(PortFault fault)
    {
        PortProbe p;
        p.fault = std::move(fault);
        return p;
    }
};

// Which backend should serve an address, as the user chose it and as it is saved: the backend's
// id, one of its devices, and that backend's own settings for it (the GPIO lines, what is known of
// an adapter). Automatic unless a factory is named.
struct PortSelection {
    std::string factoryId; // empty: automatic; SimulatedPort::Id: the simulated port
    std::string device; // empty: the factory's own choice for the address
    std::string settings; // the backend's text; empty: none, or its defaults
    bool automatic() const { return factoryId.empty(); }
    bool operator==(const PortSelection &) const = default;
};

// One concrete device a factory could serve, for a chooser.
struct PortCandidate {
    std::string device; // stable within its factory: what open() takes
    std::string label; // "/dev/parport0", "USB FT232H FT1ABC", "GPIO gpiochip0 — pinctrl-bcm2711"
    std::string detail; // "parallel port at 0x378"
    // Why this device cannot serve as it is (an adapter chip without the bit-bang mode); kind
    // None when it can. A chooser lists it, says why, and does not take it.
    PortFault refusal;
    // The settings that make it a whole choice (namedChoices()); empty: the device alone.
    std::string settings = {};
    // What to mind before choosing it, though it can serve (kind None, a problem set: a PC
    // chipset's SMBus, where the memory modules answer); problem None when nothing.
    PortFault caution = {};
};

// What a choice takes for itself while it serves: a whole device, or one line of it. Another
// address is refused what overlaps.
struct PortClaim {
    std::string device; // as the factory names it: "/dev/gpiochip0", "FT1ABC/A"
    std::string line; // empty: the whole device
    bool overlaps(const PortClaim &other) const
    {
        return device == other.device && (line.empty() || other.line.empty() || line == other.line);
    }
    bool operator==(const PortClaim &) const = default;
};

// One kind of backend. The port layer asks the factories in their list order and takes the first
// backend offered. A factory reaches the hardware only through the system interface it is given
// (the real one from the program's main, a fake in the tests).
class PortBackendFactory
{
public:
    virtual ~PortBackendFactory() = default;
    // Stable, for a saved choice: "ppdev", "direct-io".
    virtual std::string id() const = 0;
    // For the user: "Parallel port device (ppdev)".
    virtual std::string name() const = 0;
    // False for a factory whose devices are opened only when the user picks one; the automatic
    // choice then passes it by.
    virtual bool servesAutomatically() const { return true; }
    // A backend for the I/O base address `base`, or why not.
    virtual PortProbe probe(int32_t base) = 0;
    // The devices this factory could serve for `base` now. Listing opens no device.
    virtual std::vector<PortCandidate> candidates(int32_t base) const
    {
        (void)base;
        return {};
    }
    // The whole choices a user may name by id (the command line's `list`), each a candidate with
    // the settings it takes; by default the candidates as they are. A factory whose device is
    // nothing without its settings (the Linux buses, which open what the settings name) offers one
    // choice per thing it can open instead.
    virtual std::vector<PortCandidate> namedChoices(int32_t base) const { return candidates(base); }
    // Why `device` with `settings` can never be a choice of this factory for `base`: a device or
    // settings text out of the shape this factory writes, a number out of range, an address this
    // backend cannot serve (problem ChoiceOutOfShape, detail "device" or "settings"). Kind None
    // when well-formed. The port layer asks it before open(), so nothing out of shape is opened.
    virtual PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const = 0;
    // A backend on `device` (from candidates()) with `settings`, standing for `base`. Called only
    // with a choice checkChoice() accepts.
    virtual PortProbe open(const std::string &device, const std::string &settings, int32_t base) = 0;
    // What the well-formed choice takes for itself while it serves; by default the whole device.
    virtual std::vector<PortClaim> claims(const std::string &device, const std::string &settings) const
    {
        (void)settings;
        return {{device, {}}};
    }
    // How the user knows `device` where it is not among the candidates now (unplugged), from what
    // its settings remember; by default the device itself.
    virtual std::string deviceLabel(const std::string &device, const std::string &settings) const
    {
        (void)settings;
        return device;
    }
    // A choice saved by an earlier version of the program, in the form it had then (a device text
    // carrying settings), in today's form; as it is by default.
    virtual PortSelection fromEarlierForm(const PortSelection &saved) const { return saved; }
};

// Factories in the order the automatic choice asks them.
using PortBackendFactories = std::vector<std::unique_ptr<PortBackendFactory>>;

// The fault a factory's checkChoice() gives for its `value` ("device" or "settings").
inline PortFault choiceOutOfShape(const char *value, int32_t base)
{
    PortFault fault = portFault(PortFailure::Other, PortProblem::ChoiceOutOfShape, PortRemedy::ChooseOther, base);
    fault.detail = value;
    return fault;
}
