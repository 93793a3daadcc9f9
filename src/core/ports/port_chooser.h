// Chooses the backend that serves each I/O base address — the user's selection or the list's order, else the simulated port — and remembers why a real one failed.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"
#include "core/ports/simulated/backend.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The outcome of choosing a backend for one base address.
struct PortChoice {
    int32_t base = 0;
    PortFault fault; // kind None: the selected backend serves the address
    // Told beside the choice without stopping it: the selection could not be used as it was (a
    // saved choice out of shape), so the automatic choice serves instead. Kind None: nothing.
    PortFault notice;
    std::string factoryId; // whose backend serves the address now; SimulatedPort::Id for the simulated port
    std::string backendName; // "ppdev /dev/parport0", "direct I/O", "simulated"
    int attempts = 0; // 1 after the first choice (or a new selection), one more for every try again
    PortFailure failure() const { return fault.kind; }
    bool real() const { return factoryId != SimulatedPort::Id; }
};

// Built once by the program (inside its bus; tests build their own) with the backend factories to
// try, in order. An address is served by the selected factory's backend, or by default
// ("automatic") by the first backend a factory offers for it, or by the simulated port, which
// answers BLINK reads from the BLINK source (the virtual board). What reaches the backend it chose
// is the write path's affair (PortAccess), which it tells when a backend comes and goes.
class PortChooser
{
public:
    explicit PortChooser(PortBackendFactories factories = {});
    ~PortChooser();
    PortChooser(const PortChooser &) = delete;
    PortChooser &operator=(const PortChooser &) = delete;

    const PortBackendFactories &factories() const { return m_factories; }
    // The factory with `id`; null when none.
    PortBackendFactory *factory(const std::string &id) const;

    // The backend serving `base`, chosen now if nothing has used the address yet.
    PortBackend &backendFor(int32_t base) { return *entryFor(base).backend; }
    // Null until `base` has been used.
    const PortChoice *choice(int32_t base) const;

    // Which backend should serve `base` from now on; chooses again at once. A selection out of the
    // shape its factory takes is not opened: the automatic choice serves, and the choice's notice
    // says why; `notice`, when given, is told the same way (a saved choice that could not be read).
    void select(int32_t base, PortSelection selection, PortFault notice = {});
    PortSelection selection(int32_t base) const;
    // Why `selection` cannot serve `base`, checked before anything is opened: no such backend, out
    // of the shape its factory takes (ChoiceOutOfShape), or it takes a device or line another
    // address holds now (HeldByOtherAddress, naming that address). Kind None when it can be tried.
    // The one rule: the chooser asks it before OK, and choosing asks it before opening.
    PortFault refusal(int32_t base, const PortSelection &selection) const;
    // What the addresses other than `base` hold now, each claim with its address.
    std::vector<std::pair<int32_t, PortClaim>> claimsElsewhere(int32_t base) const;
    // Chooses again for `base` now, as selected (a failed or lost port may have been mended).
    const PortChoice &retry(int32_t base);
    // Whether trying `base` again could mend something: a real port failed or was lost there, or
    // part of the backend serving it does not serve (PortBackend::partlyFailed).
    bool canTryAgain(int32_t base) const;
    // Tries `base` again only if canTryAgain(); true if it did.
    bool retryIfFailed(int32_t base);
    // The backend serving `base` stopped serving (the write path found it unhealthy): the
    // simulated port takes its place, and the failure listeners are told.
    void replaceLost(int32_t base);

    // Serves `base` with `backend` from now on (benchmarks and harnesses bring their own ports).
    void installBackend(int32_t base, std::unique_ptr<PortBackend> backend);

    // Told once per choice of an address when no real port serves it, or when it is lost. Runs on
    // the write path: a listener must not write to the port. Returns an id for removal.
    int addFailureListener(std::function<void(const PortChoice &)> listener);
    void removeFailureListener(int id);
    // What the backend serving `base` has to tell while it serves (empty while none has been chosen).
    std::vector<PortFault> notices(int32_t base) const;

    // The BLINK level the simulated port reads (true: high); empty: BLINK floats high.
    void setSimulatedBlinkSource(std::function<bool(int32_t base)> source) { m_blinkSource = std::move(source); }
    bool simulatedBlink(int32_t base) const { return m_blinkSource ? m_blinkSource(base) : true; }
    // What the simulated port waits for before each write; null: nothing.
    void setSimulatedPacer(WritePacer *pacer) { m_pacer = pacer; }

    // What the write path needs to hear as backends come and go: before a backend of `base` goes
    // (the writes it holds go to the backend that served when they were made), and once one
    // serves (it begins the bursts still open; `newChoice` false when it takes over a lost one).
    class Switch
    {
    public:
        virtual void leaving(int32_t base) = 0;
        virtual void arrived(int32_t base, PortBackend &backend, bool newChoice) = 0;

    protected:
        ~Switch() = default;
    };
    // The one write path built on this chooser; null: none.
    void setSwitch(Switch *path) { m_switch = path; }

private:
    struct Entry {
        PortChoice choice;
        std::unique_ptr<PortBackend> backend;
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
    void serve(Entry &entry, std::unique_ptr<PortBackend> backend, bool newChoice);
    std::unique_ptr<PortBackend> simulated(int32_t base);
    void tell(Entry &entry);

    PortBackendFactories m_factories;
    std::array<Entry, 4> m_entries;
    struct Selected {
        int32_t base;
        PortSelection selection;
        PortFault notice;
    };
    Selected *selected(int32_t base);
    std::vector<Selected> m_selections;
    std::vector<std::pair<int, std::function<void(const PortChoice &)>>> m_failureListeners;
    int m_nextListenerId = 1;
    std::function<bool(int32_t)> m_blinkSource;
    WritePacer *m_pacer = nullptr;
    Switch *m_switch = nullptr;
};
