// The contract every port backend keeps: data writes (one, or a run), BLINK read as a level, nested burst marks, a failure told as facts.
#pragma once

#include "core/ports/port_fault.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class PortBackend
{
public:
    virtual ~PortBackend() = default;
    // Writes one byte to the data register (bits 0–4 drive the bench's lines).
    virtual void writeData(uint8_t value) = 0;
    // Writes `values` to the data register in order, as that many writeData() calls would: the
    // port layer hands each run of a burst over whole, so a backend that holds writes (the USB
    // adapter) copies them at once and one that makes a call per write (ppdev, the GPIO lines)
    // loops without a virtual call per byte. A backend that fails part-way drops the rest.
    virtual void writeRun(std::span<const uint8_t> values)
    {
        for (const uint8_t value : values)
            writeData(value);
    }
    // The level of the BLINK input now: true while high. A line that cannot be read counts as
    // high, as its pull-up leaves it. Anything held back is sent first: a read never overtakes a
    // write.
    virtual bool readBlink() = 0;
    // False for a backend with no BLINK input (the Linux buses with no line chosen): the port
    // layer then reads the virtual chips' BLINK, as for the simulated port, rather than a level
    // nothing read.
    virtual bool hasBlinkLine() const { return true; }
    // Burst marks. Every register write is one burst; a longer command (a font upload, the
    // demonstration pattern) is a burst around its register writes, so marks nest and each pair
    // reaches the backend with its depth, 0 the outermost. A backend that sends many writes at
    // once may hold them until depth 0 ends; one that sends frames cuts them at the end of each
    // register write, the innermost pair. In order, always. One kind of mark with its depth rather
    // than a separate frame mark: a caller marks a burst one way only, and a register write is
    // visible inside any longer burst without the caller doing anything more.
    virtual void beginBurst(int depth) { (void)depth; }
    virtual void endBurst(int depth) { (void)depth; }
    // False once a write, read or burst has failed; the port layer then uses the simulated port.
    virtual bool healthy() const { return true; }
    // True while part of what was chosen does not serve and the rest does (one of the Linux
    // buses failed, the other serves): notices() says which and why. The port layer tells its
    // notice listeners when such a backend is chosen, and tries it again on request.
    virtual bool partlyFailed() const { return false; }
    // Why it stopped serving; asked once healthy() is false.
    virtual PortFault failure() const
    {
        return portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0, describe());
    }
    // "ppdev /dev/parport0", "direct I/O", "simulated": how the status line names it.
    virtual std::string describe() const = 0;
    // What the user should know while it keeps serving (a chip that did not acknowledge, a bus
    // not chosen), as facts; asked by the front ends, never on the write path.
    virtual std::vector<PortFault> notices() const { return {}; }
    // Grows by one for each notice the user has not been told yet (a repeat counted in an old
    // notice does not count); the port layer looks after every burst and tells its listeners once.
    virtual int noticeCount() const { return 0; }
};
