// The USB bit-bang backend: bursts held and sent in one write, BLINK from its pin, and what failed.
#include "core/ports/usb_bitbang_backend.h"

#include <algorithm>
#include <cerrno>

namespace
{

// A candidate is "<serial>/<channel letter>", or "@<bus place>/<channel letter>" for an adapter
// without a serial number: the serial keeps a saved choice valid when the adapter moves to
// another socket.
std::string adapterKey(const UsbAdapter &a) { return a.serial.empty() ? "@" + a.sysName : a.serial; }

std::string candidateId(const UsbAdapter &a, int channel) { return adapterKey(a) + "/" + char('A' + channel); }

std::string keyOf(const std::string &candidateId) { return candidateId.substr(0, candidateId.rfind('/')); }

// "FT232H FT1ABC", "FT2232H FT5XYZ channel B": how the user knows the adapter.
std::string adapterName(const UsbAdapter &a, int channel)
{
    std::string name = usbChipFamilyName(a.family) + " " + adapterKey(a);
    if (usbChannelCount(a.family) > 1)
        name += std::string(" channel ") + char('A' + channel);
    return name;
}

// What opening reported, as the errno the one mapping reads.
int errnoOf(UsbOpenError error)
{
    switch (error) {
    case UsbOpenError::None:
        return 0;
    case UsbOpenError::Gone:
        return ENODEV;
    case UsbOpenError::PermissionDenied:
        return EACCES;
    case UsbOpenError::Busy:
        return EBUSY;
    case UsbOpenError::Other:
        break;
    }
    return EIO;
}

PortFault adapterFault(PortProblem problem, PortRemedy remedy, const std::string &name, int32_t base)
{
    PortFault fault = portFault(PortFailure::NotAPort, problem, remedy, base, "USB adapter " + name);
    return fault;
}

} // namespace

UsbBitBangBackend::UsbBitBangBackend(std::unique_ptr<UsbBitBangIo> io, std::string name)
    : m_io(std::move(io)), m_name(std::move(name)), m_bytes(BurstCapacity), m_samples(BurstCapacity)
{
}

void UsbBitBangBackend::flush()
{
    const int count = m_used;
    m_used = 0;
    // A failed adapter is not tried again: the port layer puts the simulated port in its place.
    if (count == 0 || !healthy())
        return;
    if (!m_io->transfer(m_bytes.data(), m_samples.data(), count))
        m_failure = m_io->lastFailure();
}

bool UsbBitBangBackend::readBlink()
{
    // Anything still held goes out first, so a read never overtakes a write.
    flush();
    uint8_t pins = UsbBlinkPin; // an unreadable line reads as released, as on the parallel port
    if (healthy() && !m_io->readPins(pins)) {
        m_failure = m_io->lastFailure();
        pins = UsbBlinkPin;
    }
    return pins & UsbBlinkPin;
}

PortFault UsbBitBangBackend::failure() const
{
    PortFault fault =
        portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0, "USB adapter " + m_name);
    switch (m_failure.kind) {
    case UsbIoFailure::Kind::Gone:
        fault.problem = PortProblem::DeviceUnplugged;
        break;
    case UsbIoFailure::Kind::NoAnswer:
        fault.problem = PortProblem::DeviceNoAnswer;
        fault.count = int(UsbAnswerLimit.count());
        break;
    default:
        fault.detail = m_failure.detail;
        break;
    }
    return fault;
}

PortProbe UsbBitBangFactory::probe(int32_t base)
{
    return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::ServesOnlyWhenChosen, PortRemedy::ChooseOther,
                                       base, "A USB adapter"));
}

std::vector<PortCandidate> UsbBitBangFactory::candidates() const
{
    std::vector<PortCandidate> list;
    for (const UsbAdapter &a : findUsbAdapters(m_settings.sysRoot)) {
        const int channels = std::max(1, usbChannelCount(a.family));
        for (int channel = 0; channel < channels; ++channel) {
            std::string detail = a.product.empty() ? std::string("USB adapter") : a.product;
            if (!a.serial.empty())
                detail += ", serial " + a.serial;
            detail += ", bus " + std::to_string(a.bus) + " device " + std::to_string(a.device);
            if (a.family == UsbChipFamily::Unsupported)
                detail += "; its chip has no synchronous bit-bang mode";
            const std::string &driver = a.channelDrivers[size_t(channel)];
            if (!driver.empty())
                detail += "; in use as a serial port by the " + driver
                          + " driver — choosing it detaches that driver while the bench uses the adapter";
            list.push_back({candidateId(a, channel), "USB " + adapterName(a, channel), detail, true});
        }
    }
    return list;
}

const UsbAdapter *UsbBitBangFactory::find(const std::vector<UsbAdapter> &adapters, const std::string &candidateId) const
{
    const std::string key = keyOf(candidateId);
    for (const UsbAdapter &a : adapters)
        if (adapterKey(a) == key)
            return &a;
    return nullptr;
}

int UsbBitBangFactory::channelOf(const std::string &candidateId)
{
    const size_t slash = candidateId.rfind('/');
    if (slash == std::string::npos || slash + 1 >= candidateId.size())
        return 0;
    const char letter = candidateId[slash + 1];
    return letter >= 'A' && letter <= 'D' ? letter - 'A' : 0;
}

UsbChipFamily UsbBitBangFactory::familyOf(const std::string &candidateId) const
{
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, candidateId);
    return a ? a->family : UsbChipFamily::Unsupported;
}

PortProbe UsbBitBangFactory::open(const std::string &candidateId, int32_t base)
{
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, candidateId);
    if (!a)
        return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::DeviceNotFound, PortRemedy::Reconnect,
                                           base, "USB adapter " + keyOf(candidateId)));
    const int channel = channelOf(candidateId);
    const std::string name = adapterName(*a, channel);
    if (a->family == UsbChipFamily::Unsupported)
        return PortProbe::failed(adapterFault(PortProblem::NoBitBangMode, PortRemedy::ChooseOther, name, base));
    if (channel >= usbChannelCount(a->family))
        return PortProbe::failed(adapterFault(PortProblem::NoSuchChannel, PortRemedy::ChooseOther, name, base));

    UsbBitBangDriver::Opened opened = m_driver.open({a->bus, a->device, channel});
    if (opened.io) {
        if (!opened.io->startBitBang(UsbOutputPins, usbBitBangBaudSetting(a->family))) {
            PortFault fault = adapterFault(PortProblem::BitBangRefused, PortRemedy::None, name, base);
            fault.detail = opened.io->lastFailure().detail;
            return PortProbe::failed(fault);
        }
        return PortProbe::served(std::make_unique<UsbBitBangBackend>(std::move(opened.io), name));
    }
    PortFault fault = portFault(failureFromErrno(errnoOf(opened.error), PortStep::Open), PortProblem::OpenFailed,
                                PortRemedy::None, base, "USB adapter " + name);
    fault.detail = opened.detail;
    switch (fault.kind) {
    case PortFailure::NoPort:
        fault.problem = PortProblem::DeviceNotFound;
        fault.remedy = PortRemedy::Reconnect;
        break;
    case PortFailure::PermissionDenied:
        fault.problem = PortProblem::AdapterPermission;
        fault.remedy = PortRemedy::SystemSetup;
        break;
    case PortFailure::Busy:
        fault.problem = PortProblem::DeviceBusy;
        fault.remedy = PortRemedy::FreeDevice;
        break;
    default:
        break;
    }
    return PortProbe::failed(fault);
}
