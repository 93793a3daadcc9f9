// The I/O port calls direct port access makes (ioperm, inb, outb), behind an interface tests fake.
#pragma once

#include <cstdint>

class PortIo
{
public:
    virtual ~PortIo() = default;
    // False where the processor has no I/O ports; nothing else is then called.
    virtual bool available() const = 0;
    // Access to `count` ports from `from` on or off: 0, or -1 with errno set.
    virtual int ioperm(unsigned long from, unsigned long count, bool on) = 0;
    virtual uint8_t inb(uint16_t port) = 0;
    virtual void outb(uint8_t value, uint16_t port) = 0;
};

// The processor's own (x86; elsewhere not available). The program's main passes it in.
PortIo &processorPortIo();
