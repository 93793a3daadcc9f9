// The one errno mapping, and addresses as text.
#include "core/ports/port_fault.h"

#include "core/registers/hex_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>

std::string errorWords(int error)
{
    std::string text = std::strerror(error ? error : EIO);
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0]))
        && std::islower(static_cast<unsigned char>(text[1])))
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

PortFailure failureFromErrno(int error, PortStep step)
{
    switch (step) {
    case PortStep::Use:
        return PortFailure::Lost;
    case PortStep::Privilege:
        // Without the privilege (or without I/O ports in this kernel) nothing is known of a port
        // there, so the next backend may try.
        return PortFailure::NoPort;
    case PortStep::Open:
    case PortStep::Claim:
        break;
    }
    switch (error) {
    case ENOENT:
    case ENODEV:
        return PortFailure::NoPort;
    case ENXIO:
        // At open: no driver behind the node. At claim: the port is there, held by another driver.
        return step == PortStep::Open ? PortFailure::NoPort : PortFailure::Busy;
    case ENOTTY:
        // At open: not a device of this kind at all. At claim: the device refuses the request.
        return step == PortStep::Open ? PortFailure::NoPort : PortFailure::NotAPort;
    case EINVAL:
        return step == PortStep::Claim ? PortFailure::NotAPort : PortFailure::Other;
    case EACCES:
    case EPERM:
        return PortFailure::PermissionDenied;
    case EBUSY:
        return PortFailure::Busy;
    default:
        return PortFailure::Other;
    }
}

std::string portAddressText(int32_t base) { return "0x" + hexText(unsigned(base)); }

std::string portAddressName(int32_t base)
{
    return base == Lpt1Base ? "LPT1" : base == Lpt2Base ? "LPT2" : portAddressText(base);
}
