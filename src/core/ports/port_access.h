// Chooses the backend that serves each I/O base address and remembers why a real one failed.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/ppdev_backend.h"
#include "core/ports/simulated_port.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Sees every data-register write, whatever backend serves it (the virtual board, the trace,
// test recorders). Called on the write path: must not allocate or block.
class PortTap
{
public:
    virtual ~PortTap() = default;
    virtual void portWritten(int32_t address, uint8_t value) = 0;
};

// Where the real ports are looked for. Tests point it at fake trees and fake system calls.
struct PortEnvironment {
    std::string procRoot = "/proc/sys/dev/parport";
    std::string devDir = "/dev";
    const PpdevSystem *ppdev = &PpdevSystem::real();
    bool allowDirectIo = true;
    bool simulatedOnly = false; // never look for a real port
};

// The outcome of choosing a backend for one base address.
struct PortChoice {
    int32_t base = 0;
    PortFailure failure = PortFailure::None; // None: a real backend serves the address
    std::string device; // the device tried, e.g. "/dev/parport0"
    std::string systemReason; // strerror text of the failing call, if any
    std::string backendName; // "ppdev /dev/parport0", "direct I/O", "simulated"
};

// The plain-words reason and remedy for a choice that fell back to the simulated port.
std::string portFailureMessage(const PortChoice &choice);
// One line for a status display: address, backend and, when simulated, the reason.
std::string portStatusLine(const PortChoice &choice);

class PortAccess
{
public:
    static PortAccess &instance();

    // Forgets every choice and uses `env` from the next access on.
    void setEnvironment(PortEnvironment env);
    const PortEnvironment &environment() const { return m_env; }

    // The backend for `base`, chosen on first use and again after a failure.
    PortBackend &backendFor(int32_t base)
    {
        for (Entry &e : m_entries)
            if (e.backend && e.choice.base == base)
                return *e.backend;
        return choose(base);
    }
    // Serves `base` with `backend` from now on (benchmarks and harnesses bring their own ports).
    void installBackend(int32_t base, std::unique_ptr<PortBackend> backend);
    // Null until `base` has been used.
    const PortChoice *choice(int32_t base) const;

    // Taps see each write after the backend has taken it.
    void addTap(PortTap *tap);
    void removeTap(PortTap *tap);
    void notifyWrite(int32_t address, uint8_t value)
    {
        for (PortTap *tap : m_taps)
            tap->portWritten(address, value);
    }
    // Called after a write or read on `base`; switches a failed backend to the simulated port.
    void checkHealth(int32_t base, PortBackend &backend)
    {
        if (!backend.healthy())
            markLost(base);
    }

    // Told once per address and run when no real port serves it (or it is lost).
    void setFailureListener(std::function<void(const PortChoice &)> listener) { m_listener = std::move(listener); }
    // Status byte the simulated port answers with; empty: BLINK floats high.
    void setSimulatedStatusSource(std::function<uint8_t(int32_t base)> source) { m_statusSource = std::move(source); }
    // What the simulated port waits for before each write; null: nothing.
    void setSimulatedPacer(WritePacer *pacer) { m_pacer = pacer; }

private:
    struct Entry {
        PortChoice choice;
        std::unique_ptr<PortBackend> backend;
        bool told = false;
    };
    PortAccess() = default;
    Entry &freshSlot(int32_t base);
    PortBackend &choose(int32_t base);
    void markLost(int32_t base);
    void tell(Entry &entry);
    std::string deviceFor(int32_t base, bool &kernelHasPort) const;

    PortEnvironment m_env;
    std::array<Entry, 4> m_entries;
    std::vector<PortTap *> m_taps;
    std::function<void(const PortChoice &)> m_listener;
    std::function<uint8_t(int32_t)> m_statusSource;
    WritePacer *m_pacer = nullptr;
};
