// ioperm/outb/inb access to the data and status registers.
#include "core/ports/direct_io_backend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KLD_HAVE_PORT_IO 1
#endif

std::unique_ptr<DirectIoBackend> DirectIoBackend::open(int base)
{
#ifdef KLD_HAVE_PORT_IO
    if (ioperm(unsigned(base), 3, 1) != 0)
        return nullptr;
    if (inb(uint16_t(base)) == 0xFF) { // nothing decodes this address
        ioperm(unsigned(base), 3, 0);
        return nullptr;
    }
    return std::unique_ptr<DirectIoBackend>(new DirectIoBackend(base));
#else
    (void)base;
    return nullptr;
#endif
}

DirectIoBackend::~DirectIoBackend()
{
#ifdef KLD_HAVE_PORT_IO
    ioperm(unsigned(m_base), 3, 0);
#endif
}

void DirectIoBackend::writeData(uint8_t value)
{
#ifdef KLD_HAVE_PORT_IO
    outb(value, uint16_t(m_base));
#else
    (void)value;
#endif
}

uint16_t DirectIoBackend::readStatusWord()
{
#ifdef KLD_HAVE_PORT_IO
    return uint16_t(inb(uint16_t(m_base + 2)) << 8 | inb(uint16_t(m_base + 1)));
#else
    return 0xFFFF;
#endif
}
