// The write path: the port operations passed to the backend each address's chooser picked, burst marks, writes held in runs, the taps that see every write and the listeners told what a backend has to say.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_chooser.h"

#include <array>
#include <functional>
#include <span>
#include <utility>
#include <vector>

// Sees every data-register write, whatever backend serves it (the virtual board, the trace,
// test recorders), in the order made: at once outside a burst, and inside one in runs (at the
// latest when a burst, or a register write inside one, ends, or when a BLINK read needs them), so
// the work a tap does per write runs in a loop of its own instead of behind a call per write.
// Called on the write path: must not allocate, block or write to the port.
class PortTap
{
public:
    virtual ~PortTap() = default;
    virtual void portWritten(int32_t address, std::span<const uint8_t> values) = 0;
    // True while this tap must see each write as it is made (it notes the time of each); asked
    // when a burst begins, and while any tap says so no write waits for the burst's end.
    virtual bool needsEachWrite() const { return false; }
};

// Built once by the program (inside its bus; tests build their own) on the chooser that picks each
// address's backend. It passes writes, BLINK reads and burst marks to that backend and then the
// writes to the taps; replaces a backend that fails (the chooser puts the simulated port in, which
// begins the bursts still open); and tells the notice listeners what a backend has to say.
class PortAccess final : private PortChooser::Switch
{
public:
    // The most writes held at once inside a burst.
    static constexpr size_t RunLength = 1024;

    explicit PortAccess(PortChooser &chooser);
    ~PortAccess();
    PortAccess(const PortAccess &) = delete;
    PortAccess &operator=(const PortAccess &) = delete;

    PortChooser &chooser() const { return m_chooser; }

    // The port operations. The backend for `base` is chosen at its first use; a backend that
    // fails is replaced by the simulated port, and the failure listeners are told. Inside a burst
    // (and while no tap needs each write as it is made) writes are held, in order, and passed to
    // the backend whole (writeRun) and then to the taps, in runs: when the run is full, when the
    // burst ends, and before anything else reaches the port (a status read, a write elsewhere,
    // another backend), so the work per write is a store and the backend's and the taps' loops run
    // once per run.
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
        Lane &lane = laneFor(base);
        PortBackend &backend = *lane.backend;
        const bool high = backend.readBlink();
        // A backend without a BLINK line reads none (the call only sends what it holds): the
        // virtual chips' BLINK stands in, as it does for the simulated port, and no port level is
        // remembered.
        const bool read = backend.hasBlinkLine();
        if (read)
            lane.lastBlink = high;
        if (!backend.healthy())
            m_chooser.replaceLost(base);
        return read ? high : m_chooser.simulatedBlink(base);
    }
    // Burst marks nest (an upload around its register writes): every pair reaches the backend with
    // its depth, 0 the outermost, after the writes held before it, so each mark stands where it was
    // made among the writes. An end without a begin is ignored.
    void beginBurst(int32_t base)
    {
        Lane &lane = laneFor(base);
        if (m_runSize)
            passRun();
        const int depth = lane.burstDepth++;
        lane.backend->beginBurst(depth);
        if (depth == 0 && m_heldBase == NoBase && !anyTapNeedsEachWrite())
            m_heldBase = base;
    }
    void endBurst(int32_t base)
    {
        Lane &lane = laneFor(base);
        if (lane.burstDepth == 0)
            return;
        // The held writes go out inside the burst: a backend that takes over on a loss among them
        // begins it too, so its marks pair up, and one that cuts frames where a register write
        // ends has that register write's writes first.
        if (m_runSize)
            passRun();
        if (lane.burstDepth == 1 && base == m_heldBase)
            m_heldBase = NoBase;
        PortBackend &backend = *lane.backend;
        backend.endBurst(--lane.burstDepth);
        if (!backend.healthy())
            m_chooser.replaceLost(base);
        else if (backend.noticeCount() != lane.noticesTold)
            tellNotices(lane);
    }

    // The BLINK level last read at `base` (true: high); -1 before any read.
    int lastBlink(int32_t base) const;

    // Taps see each write after the backend has taken it (see PortTap for when).
    void addTap(PortTap *tap);
    void removeTap(PortTap *tap);

    // Told when the backend serving an address has something new to tell while it keeps serving
    // (a chip that did not answer): at most once per burst, however many notices it brought. The
    // notices themselves: PortChooser::notices(). Runs on the write path, as the failure
    // listeners do. Returns an id for removal.
    int addNoticeListener(std::function<void(const PortChoice &)> listener);
    void removeNoticeListener(int id);

private:
    static constexpr int32_t NoBase = -1;
    // What the write path keeps per address: the backend serving it now (null until the chooser
    // says), the open bursts, the last BLINK level read and the notices told.
    struct Lane {
        int32_t base = NoBase;
        PortBackend *backend = nullptr;
        int burstDepth = 0;
        int lastBlink = -1;
        int noticesTold = 0; // the backend's noticeCount() when the listeners were last told
    };
    // The lane for `base` with its backend, chosen now if nothing has used the address yet.
    Lane &laneFor(int32_t base)
    {
        for (Lane &lane : m_lanes)
            if (lane.base == base && lane.backend)
                return lane;
        Lane &lane = slotFor(base);
        // Choosing tells arrived(), which fills the lane; a backend chosen before this write path
        // was built is taken as it is.
        PortBackend &backend = m_chooser.backendFor(base);
        if (!lane.backend) {
            lane.backend = &backend;
            lane.noticesTold = backend.noticeCount();
        }
        return lane;
    }
    Lane &slotFor(int32_t base);
    void leaving(int32_t base) override;
    void arrived(int32_t base, PortBackend &backend, bool newChoice) override;
    void tellNotices(Lane &lane);
    void writeNow(int32_t base, uint8_t value);
    void passRun();
    bool anyTapNeedsEachWrite() const;

    PortChooser &m_chooser;
    std::array<Lane, 4> m_lanes;
    std::vector<PortTap *> m_taps;
    // The writes held in the open burst at m_heldBase, not yet passed on.
    int32_t m_heldBase = NoBase;
    std::array<uint8_t, RunLength> m_run{};
    size_t m_runSize = 0;
    std::vector<std::pair<int, std::function<void(const PortChoice &)>>> m_noticeListeners;
    int m_nextListenerId = 1;
};
