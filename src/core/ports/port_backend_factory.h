// What the port layer asks of each kind of backend: can you serve this address, and with what.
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

// One concrete device a factory could serve, for a chooser.
struct PortCandidate {
    std::string id; // stable within its factory: what open() takes
    std::string label; // "/dev/parport0"
    std::string detail; // "parallel port at 0x378"
    // Opened only when the user picks it (an adapter another driver may be using, say).
    bool needsExplicitChoice = false;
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
    // The devices this factory could serve now.
    virtual std::vector<PortCandidate> candidates() const { return {}; }
    // A backend on the candidate `candidateId` (from candidates()) standing for `base`.
    virtual PortProbe open(const std::string &candidateId, int32_t base) = 0;
};

// Factories in the order the automatic choice asks them.
using PortBackendFactories = std::vector<std::unique_ptr<PortBackendFactory>>;
