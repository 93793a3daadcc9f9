// The processor's I/O port instructions, where it has them.
#include "core/ports/direct_io/port_io.h"

#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KLD_HAVE_PORT_IO 1
#endif

namespace
{
class ProcessorPortIo final : public PortIo
{
public:
#ifdef KLD_HAVE_PORT_IO
    bool available() const override { return true; }
    // The leading :: reaches the system's function; without it the method would call itself.
    int ioperm(unsigned long from, unsigned long count, bool on) override { return ::ioperm(from, count, on ? 1 : 0); }
    uint8_t inb(uint16_t port) override { return ::inb(port); }
    // The system's outb also takes the value before the port.
    void outb(uint8_t value, uint16_t port) override { ::outb(value, port); }
#else
    bool available() const override { return false; }
    int ioperm(unsigned long, unsigned long, bool) override
    {
        // DirectIoBackend::open reads ENOSYS as no port access for anyone, not as a missing
        // privilege.
        errno = ENOSYS;
        return -1;
    }
    // The value an absent port reads back, which DirectIoBackend::open takes as nothing answering.
    uint8_t inb(uint16_t) override { return 0xFF; }
    void outb(uint8_t, uint16_t) override {}
#endif
};
} // namespace

PortIo &processorPortIo()
{
    static ProcessorPortIo io;
    return io;
}
