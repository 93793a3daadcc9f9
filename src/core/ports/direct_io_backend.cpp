// ioperm/outb/inb access to the data and status registers, through the processor's port I/O.
#include "core/ports/direct_io_backend.h"

#include "core/protocol/port_wiring.h"

#include <cerrno>
#include <cstdlib>

PortProbe DirectIoBackend::open(PortIo &io, int32_t base)
{
    PortFault fault = portFault(PortFailure::NoPort, PortProblem::NoIoPorts, PortRemedy::None, base, "direct I/O");
    if (!io.available())
        return PortProbe::failed(fault);
    if (io.ioperm(unsigned(base), 3, true) != 0) {
        fault.error = errno;
        fault.kind = failureFromErrno(fault.error, PortStep::Privilege);
        // ENOSYS: this kernel offers no I/O port access to anyone; otherwise the privilege is missing.
        fault.problem = fault.error == ENOSYS ? PortProblem::NoIoPortAccess : PortProblem::NoIoPrivilege;
        fault.remedy = fault.error == ENOSYS ? PortRemedy::None : PortRemedy::SystemSetup;
        return PortProbe::failed(fault);
    }
    if (io.inb(uint16_t(base)) == 0xFF) { // nothing decodes this address
        io.ioperm(unsigned(base), 3, false);
        fault.problem = PortProblem::NothingAnswers;
        return PortProbe::failed(fault);
    }
    return PortProbe::served(std::unique_ptr<DirectIoBackend>(new DirectIoBackend(io, base)));
}

DirectIoBackend::~DirectIoBackend() { m_io.ioperm(unsigned(m_base), 3, false); }

bool DirectIoBackend::readBlink() { return m_io.inb(uint16_t(m_base + 1)) & PortWiring::BlinkMask; }

std::vector<PortCandidate> DirectIoFactory::candidates() const
{
    std::vector<PortCandidate> list;
    if (m_io.available())
        for (int32_t base : {0x378, 0x278}) // the two legacy parallel port addresses
            list.push_back({portAddressText(base), "I/O ports at " + portAddressText(base),
                            "direct I/O; needs the I/O privilege", false});
    return list;
}

PortProbe DirectIoFactory::open(const std::string &candidateId, int32_t base)
{
    // The candidate names the I/O base to use for `base`; a bad one falls back to `base` itself.
    char *end = nullptr;
    const long chosen = std::strtol(candidateId.c_str(), &end, 0);
    return probe(end && *end == '\0' && chosen > 0 ? int32_t(chosen) : base);
}
