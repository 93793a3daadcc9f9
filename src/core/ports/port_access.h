// Chooses the backend that serves each I/O base address, passes the port operations to it, and remembers why a real one failed.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"
#include "core/ports/simulated/backend.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Sees every data-register write, whatever backend serves it (the virtual board, the trace,
// test recorders), in the order made: at once outside a burst, and inside one in runs (at the
// latest when a burst, or a register write inside one, ends, or when a BLINK read needs them), so
// the work a tap does per write
// runs in a loop of its own instead of behind a call per write. Called on the write path: must
// not allocate, block or write to the port.
class PortTap
{
public:
    virtual ~PortTap() = default;
    virtual void portWritten(int32_t address, std::span<const uint8_t> values) = 0;
    // True while this tap must see each write as it is made (it notes the time of each); asked
    // when a burst begins, and while any tap says so no write waits for the burst's end.
    virtual bool needsEachWrite() const { return false; }
};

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
// try, in order. An address is served by the first backend a factory offers for it, or by the
// simulated port, which answers BLINK reads from the BLINK source (the virtual board).
class PortAccess
{
public:
    // The most writes held at once inside a burst.
    static constexpr size_t RunLength = 1024;

    explicit PortAccess(PortBackendFactories factories = {});
    ~PortAccess();
    PortAccess(const PortAccess &) = delete;
    PortAccess &operator=(const PortAccess &) = delete;

    const PortBackendFactories &factories() const { return m_factories; }

    // The port operations. The backend for `base` is chosen at its first use; a backend that
    // fails is replaced by the simulated port, and the failure listeners are told. Inside a burst
    // (and while no tap needs each write as it is made) writes are held, in order, and passed to
    // the backend and then to the taps in runs: when the run is full, when the burst ends, and
    // before anything else reaches the port (a status read, a write elsewhere, another backend),
    // so the work per write is a store and the backend's and the taps' loops run once per run.
    void writeData(int32_t base, uint8_t value)
    {
        if (base != m_heldBase)
            return writeNow(base, value);
        const size_t held = m_runSize + 1;
        m_run[held - 1] = value;
        m_runSize = held;
        if (held == RunLength)
            passRun();
    }
    bool readBlink(int32_t base)
    {
        if (m_runSize)
            passRun();
        Entry &e = entryFor(base);
        const bool high = e.backend->readBlink();
        // A backend without a BLINK line reads none (the call only sends what it holds): the
        // virtual chips' BLINK stands in, as it does for the simulated port, and no port level is
        // remembered.
        const bool read = e.backend->hasBlinkLine();
        if (read)
            e.lastBlink = high;
        if (!e.backend->healthy())
            markLost(e);
        return read ? high : simulatedBlink(base);
    }
    // Burst marks nest (an upload around its register writes): every pair reaches the backend with
    // its depth, 0 the outermost, after the writes held before it, so each mark stands where it was
    // made among the writes. An end without a begin is ignored.
    void beginBurst(int32_t base)
    {
        Entry &e = entryFor(base);
        if (m_runSize)
            passRun();
        const int depth = e.burstDepth++;
        e.backend->beginBurst(depth);
        if (depth == 0 && m_heldBase == NoBase && !anyTapNeedsEachWrite())
            m_heldBase = base;
    }
    void endBurst(int32_t base)
    {
        Entry &e = entryFor(base);
        if (e.burstDepth == 0)
            return;
        // The held writes go out inside the burst: a backend that takes over on a loss among them
        // begins it too, so its marks pair up, and one that cuts frames where a register write
        // ends has that register write's writes first.
        if (m_runSize)
            passRun();
        if (e.burstDepth == 1 && base == m_heldBase)
            m_heldBase = NoBase;
        e.backend->endBurst(--e.burstDepth);
        if (!e.backend->healthy())
            markLost(e);
        else if (e.backend->noticeCount() != e.noticesTold)
            tellNotices(e);
    }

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
    // The factory with `id`; null when none.
    PortBackendFactory *factory(const std::string &id) const;
    // The BLINK level last read at `base` (true: high); -1 before any read.
    int lastBlink(int32_t base) const;
    // Chooses again for `base` now, as selected (a failed or lost port may have been mended).
    const PortChoice &retry(int32_t base);
    // Whether trying `base` again could mend something: a real port failed or was lost there, or
    // part of the backend serving it does not serve (PortBackend::partlyFailed).
    bool canTryAgain(int32_t base) const;
    // Tries `base` again only if canTryAgain(); true if it did.
    bool retryIfFailed(int32_t base);

    // Serves `base` with `backend` from now on (benchmarks and harnesses bring their own ports).
    void installBackend(int32_t base, std::unique_ptr<PortBackend> backend);

    // Taps see each write after the backend has taken it (see PortTap for when).
    void addTap(PortTap *tap);
    void removeTap(PortTap *tap);

    // Told once per choice of an address when no real port serves it, or when it is lost. Runs on
    // the write path: a listener must not write to the port. Returns an id for removal.
    int addFailureListener(std::function<void(const PortChoice &)> listener);
    void removeFailureListener(int id);
    // Told when the backend serving an address has something new to tell while it keeps serving
    // (a chip that did not answer): at most once per burst, however many notices it brought. The
    // notices themselves: notices(). Runs on the write path, as the failure listeners do.
    int addNoticeListener(std::function<void(const PortChoice &)> listener);
    void removeNoticeListener(int id);
    // What the backend serving `base` has to tell while it serves (empty while none has been chosen).
    std::vector<PortFault> notices(int32_t base) const;
    // The BLINK level the simulated port reads (true: high); empty: BLINK floats high.
    void setSimulatedBlinkSource(std::function<bool(int32_t base)> source) { m_blinkSource = std::move(source); }
    // What the simulated port waits for before each write; null: nothing.
    void setSimulatedPacer(WritePacer *pacer) { m_pacer = pacer; }

private:
    struct Entry {
        PortChoice choice;
        std::unique_ptr<PortBackend> backend;
        int burstDepth = 0;
        int lastBlink = -1;
        bool told = false;
        int noticesTold = 0; // the backend's noticeCount() when its listeners were last told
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
    void tellNotices(Entry &entry);
    bool simulatedBlink(int32_t base) const { return m_blinkSource ? m_blinkSource(base) : true; }
    void writeNow(int32_t base, uint8_t value);
    void passRun();
    bool anyTapNeedsEachWrite() const;

    PortBackendFactories m_factories;
    std::array<Entry, 4> m_entries;
    struct Selected {
        int32_t base;
        PortSelection selection;
        PortFault notice;
    };
    Selected *selected(int32_t base);
    std::vector<Selected> m_selections;
    std::vector<PortTap *> m_taps;
    // The writes held in the open burst at m_heldBase, not yet passed on.
    static constexpr int32_t NoBase = -1;
    int32_t m_heldBase = NoBase;
    std::array<uint8_t, RunLength> m_run{};
    size_t m_runSize = 0;
    std::vector<std::pair<int, std::function<void(const PortChoice &)>>> m_failureListeners;
    std::vector<std::pair<int, std::function<void(const PortChoice &)>>> m_noticeListeners;
    int m_nextListenerId = 1;
    std::function<bool(int32_t)> m_blinkSource;
    WritePacer *m_pacer = nullptr;
};
