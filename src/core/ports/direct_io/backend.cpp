// ioperm/outb/inb access to the data and status registers, through the processor's port I/O.
#include "core/ports/direct_io/backend.h"

#include "core/protocol/port_wiring.h"

#include <cerrno>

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

std::vector<PortCandidate> DirectIoFactory::candidates(int32_t base) const
{
    // Offered only where it could serve: the privilege held and something answering at the
    // address. Asking gives the privilege back at once (the probe's backend is dropped).
    if (!isLegacyAddress(base) || !DirectIoBackend::open(m_io, base).backend)
        return {};
    return {{portAddressText(base),
             "I/O ports at " + portAddressText(base),
             "direct I/O: a port answers at this address, and this process holds the I/O privilege",
             {}}};
}

PortFault DirectIoFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    if (!isLegacyAddress(base) || device != portAddressText(base))
        return choiceOutOfShape("device", base);
    if (!settings.empty())
        return choiceOutOfShape("settings", base);
    return {};
}

PortProbe DirectIoFactory::open(const std::string &, const std::string &, int32_t base) { return probe(base); }
