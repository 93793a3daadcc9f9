// ioperm/outb/inb access to the data and status registers.
#include "core/ports/direct_io_backend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KLD_HAVE_PORT_IO 1
#endif

std::unique_ptr<DirectIoBackend> DirectIoBackend::open(int32_t base, std::string *why)
{
#ifdef KLD_HAVE_PORT_IO
    if (ioperm(unsigned(base), 3, 1) != 0) {
        *why = "direct I/O at " + portAddressText(base) + ": " + std::strerror(errno) + " (needs the I/O privilege).";
        return nullptr;
    }
    if (inb(uint16_t(base)) == 0xFF) { // nothing decodes this address
        ioperm(unsigned(base), 3, 0);
        *why = "direct I/O: nothing answers at " + portAddressText(base) + ".";
        return nullptr;
    }
    return std::unique_ptr<DirectIoBackend>(new DirectIoBackend(base));
#else
    *why = "direct I/O: this processor has no I/O ports.";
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

PortProbe DirectIoFactory::probe(int32_t base)
{
    std::string why;
    if (auto backend = DirectIoBackend::open(base, &why))
        return PortProbe::served(std::move(backend));
    return PortProbe::failed(PortFailure::NoPort, why);
}

std::vector<PortCandidate> DirectIoFactory::candidates() const
{
    std::vector<PortCandidate> list;
#ifdef KLD_HAVE_PORT_IO
    for (int32_t base : {0x378, 0x278}) // the two legacy parallel port addresses
        list.push_back({portAddressText(base), "I/O ports at " + portAddressText(base),
                        "direct I/O; needs the I/O privilege", false});
#endif
    return list;
}

PortProbe DirectIoFactory::open(const std::string &candidateId, int32_t base)
{
    // The candidate names the I/O base to use for `base`; a bad one falls back to `base` itself.
    char *end = nullptr;
    const long chosen = std::strtol(candidateId.c_str(), &end, 0);
    return probe(end && *end == '\0' && chosen > 0 ? int32_t(chosen) : base);
}
