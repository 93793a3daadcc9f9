// Direct port I/O (x86 only) for a process that already holds the I/O privilege, and its factory.
#pragma once

#include "core/ports/direct_io/port_io.h"
#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"

#include <memory>

class DirectIoBackend final : public PortBackend
{
public:
    // The backend, or why not: the processor has no I/O ports, the kernel offers no access, the
    // privilege is missing, or nothing answers at `base` (an absent port reads back 0xFF, a value
    // the bench never writes).
    static PortProbe open(PortIo &io, int32_t base);
    ~DirectIoBackend() override;

    void writeData(uint8_t value) override { m_io.outb(value, uint16_t(m_base)); }
    void writeRun(std::span<const uint8_t> values) override
    {
        for (const uint8_t value : values)
            m_io.outb(value, uint16_t(m_base));
    }
    // Bit 6 of the status register, one above the data register.
    bool readBlink() override;
    std::string describe() const override { return "direct I/O"; }

private:
    DirectIoBackend(PortIo &io, int32_t base) : m_io(io), m_base(base) {}
    PortIo &m_io;
    int32_t m_base;
};

// Serves an address by ioperm/outb/inb when nothing else did; it never fails in a way that stops
// the search, since it only tries what is left.
class DirectIoFactory final : public PortBackendFactory
{
public:
    explicit DirectIoFactory(PortIo &io) : m_io(io) {}
    // The legacy parallel port addresses, the only ones it ever reaches.
    static bool isLegacyAddress(int32_t base) { return base == Lpt1Base || base == Lpt2Base; }

    std::string id() const override { return "direct-io"; }
    std::string name() const override { return "Direct I/O (x86, needs the I/O privilege)"; }
    PortProbe probe(int32_t base) override { return DirectIoBackend::open(m_io, base); }
    // The address itself, where a port answers there and the privilege is held; nothing else.
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // Only the address it serves, and only LPT1's or LPT2's: ioperm is never asked for another.
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;

private:
    PortIo &m_io;
};
