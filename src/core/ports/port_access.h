// Chooses the backend that serves each I/O base address, passes the port operations to it, and remembers why a real one failed.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"
#include "core/ports/simulated_port.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Sees every data-register write, whatever backend serves it (the virtual board, the trace,
// test recorders). Called on the write path: must not allocate or block.
class PortTap
{
public:
    virtual ~PortTap() = default;
    virtual void portWritten(int32_t address, uint8_t value) = 0;
};

// Which backend should serve an address. Automatic unless a factory is named.
struct PortSelection {
    std::string factoryId; // empty: automatic; SimulatedPort::Id: the simulated port
    std::string candidateId; // empty: the factory's own choice for the address
    bool automatic() const { return factoryId.empty(); }
    bool operator==(const PortSelection &) const = default;
};

// The outcome of choosing a backend for one base address.
struct PortChoice {
    int32_t base = 0;
    PortFault fault; // kind None: the selected backend serves the address
    std::string factoryId; // whose backend serves the address now; SimulatedPort::Id for the simulated port
    std::string backendName; // "ppdev /dev/parport0", "direct I/O", "simulated"
    int attempts = 0; // 1 after the first choice (or a new selection), one more for every try again
    PortFailure failure() const { return fault.kind; }
    bool real() const { return factoryId != SimulatedPort::Id; }
};

// Built once by the program (inside its bus; tests build their own) with the backend factories to
// try, in order. An address is served by the first backend a factory offers for it, or by the
// simulated port, which answers BLINK reads from the BLINK source (the virtual board).
class PortAccess
{
public:
    explicit PortAccess(PortBackendFactories factories = {});
    ~PortAccess();
    PortAccess(const PortAccess &) = delete;
    PortAccess &operator=(const PortAccess &) = delete;

    const PortBackendFactories &factories() const { return m_factories; }

    // The port operations. The backend for `base` is chosen at its first use; a backend that
    // fails is replaced by the simulated port, and the failure listeners are told.
    void writeData(int32_t base, uint8_t value)
    {
        Entry &e = entryFor(base);
        e.backend->writeData(value);
        if (!e.backend->healthy())
            markLost(e);
        for (PortTap *tap : m_taps)
            tap->portWritten(base, value);
    }
    bool readBlink(int32_t base)
    {
        Entry &e = entryFor(base);
        const bool high = e.backend->readBlink();
        if (!e.backend->healthy())
            markLost(e);
        return high;
    }
    // Burst marks nest (an upload around its register writes): every pair reaches the backend with
    // its depth, 0 the outermost. An end without a begin is ignored.
    void beginBurst(int32_t base)
    {
        Entry &e = entryFor(base);
        e.backend->beginBurst(e.burstDepth++);
    }
    void endBurst(int32_t base)
    {
        Entry &e = entryFor(base);
        if (e.burstDepth == 0)
            return;
        e.backend->endBurst(--e.burstDepth);
        if (!e.backend->healthy())
            markLost(e);
    }

    // The backend serving `base`, chosen now if nothing has used the address yet.
    PortBackend &backendFor(int32_t base) { return *entryFor(base).backend; }
    // Null until `base` has been used.
    const PortChoice *choice(int32_t base) const;

    // Which backend should serve `base` from now on; chooses again at once.
    void select(int32_t base, PortSelection selection);
    PortSelection selection(int32_t base) const;
    // Chooses again for `base` now, as selected (a failed or lost port may have been mended).
    const PortChoice &retry(int32_t base);
    // Tries `base` again only if a real port failed or was lost there; true if it did.
    bool retryIfFailed(int32_t base);

    // Serves `base` with `backend` from now on (benchmarks and harnesses bring their own ports).
    void installBackend(int32_t base, std::unique_ptr<PortBackend> backend);

    // Taps see each write after the backend has taken it.
    void addTap(PortTap *tap);
    void removeTap(PortTap *tap);

    // Told once per choice of an address when no real port serves it, or when it is lost. Runs on
    // the write path: a listener must not write to the port. Returns an id for removal.
    int addFailureListener(std::function<void(const PortChoice &)> listener);
    void removeFailureListener(int id);
    // The BLINK level the simulated port reads (true: high); empty: BLINK floats high.
    void setSimulatedBlinkSource(std::function<bool(int32_t base)> source) { m_blinkSource = std::move(source); }
    // What the simulated port waits for before each write; null: nothing.
    void setSimulatedPacer(WritePacer *pacer) { m_pacer = pacer; }

private:
    struct Entry {
        PortChoice choice;
        std::unique_ptr<PortBackend> backend;
        int burstDepth = 0;
        bool told = false;
    };
    Entry &entryFor(int32_t base)
    {
        for (Entry &e : m_entries)
            if (e.backend && e.choice.base == base)
                return e;
        return choose(base);
    }
    Entry &freshSlot(int32_t base);
    Entry &choose(int32_t base);
    PortProbe probeAutomatically(int32_t base, std::string &factoryId);
    void replaceBackend(Entry &entry, std::unique_ptr<PortBackend> backend);
    std::unique_ptr<PortBackend> simulated(int32_t base);
    void markLost(Entry &entry);
    void tell(Entry &entry);

    PortBackendFactories m_factories;
    std::array<Entry, 4> m_entries;
    std::vector<std::pair<int32_t, PortSelection>> m_selections;
    std::vector<PortTap *> m_taps;
    std::vector<std::pair<int, std::function<void(const PortChoice &)>>> m_failureListeners;
    int m_nextListenerId = 1;
    std::function<bool(int32_t)> m_blinkSource;
    WritePacer *m_pacer = nullptr;
};
