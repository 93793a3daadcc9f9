// A port with nothing behind it: takes every write and answers BLINK reads from a source.
#pragma once

#include "core/ports/port_backend.h"

#include <cstddef>
#include <functional>

// Something downstream of the port that may need the simulated port to go at its pace (a
// recording that must keep every write). Called on the write path: must not allocate.
class WritePacer
{
public:
    virtual ~WritePacer() = default;
    // Returns when the next write can be taken.
    virtual void waitForRoom() = 0;
    // The same before each of `writes` writes (a run handed over whole), in one call.
    virtual void waitForRoomFor(size_t writes)
    {
        for (size_t i = 0; i < writes; ++i)
            waitForRoom();
    }
};

class SimulatedPort final : public PortBackend
{
public:
    // How a choice names the simulated port (it has no factory: it serves what nothing else does).
    static constexpr const char *Id = "simulated";

    // BLINK comes from `source(base)` (the virtual board, or a test); without one the line floats
    // high on its pull-up. Before each write the port waits for `*pacer`, if set: with no hardware
    // behind it, it has no timing to keep.
    SimulatedPort(int32_t base, const std::function<bool(int32_t)> *source, WritePacer *const *pacer = nullptr)
        : m_base(base), m_source(source), m_pacer(pacer)
    {
    }

    void writeData(uint8_t) override
    {
        // What is written reaches the taps (the virtual board) through the port layer; the port
        // only keeps the pace of whatever must see every write.
        if (m_pacer && *m_pacer)
            (*m_pacer)->waitForRoom();
    }
    void writeRun(std::span<const uint8_t> values) override
    {
        if (m_pacer && *m_pacer)
            (*m_pacer)->waitForRoomFor(values.size());
    }
    bool readBlink() override { return m_source && *m_source ? (*m_source)(m_base) : true; }
    std::string describe() const override { return "simulated"; }

private:
    int32_t m_base;
    const std::function<bool(int32_t)> *m_source;
    WritePacer *const *m_pacer;
};
