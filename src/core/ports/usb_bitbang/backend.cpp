// The USB bit-bang backend: bursts held and sent in one write, BLINK from its pin, and what failed.
#include "core/ports/usb_bitbang/backend.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace
{

// A candidate is "<serial>/<channel letter>", or "@<bus place>/<channel letter>" for an adapter
// without a serial number: the serial keeps a saved choice valid when the adapter moves to
// another socket.
std::string adapterKey(const UsbAdapter &a) { return a.serial.empty() ? "@" + a.sysName : a.serial; }

// Joins the key and channel with the one '/' that keyOf() and channelOf() split on: channel 1 of
// an adapter at 1-2.3 without a serial becomes "@1-2.3/B".
std::string candidateId(const UsbAdapter &a, int channel) { return adapterKey(a) + "/" + char('A' + channel); }

// Cuts at the last '/'. Without one, rfind gives npos and the whole string is the key.
std::string keyOf(const std::string &device) { return device.substr(0, device.rfind('/')); }

// "FT232H FT1ABC", "FT2232H FT5XYZ channel B": how the user knows the adapter. An adapter whose
// family is unknown (unplugged, nothing remembered) names its channel unless it is A.
std::string adapterName(UsbChipFamily family, const std::string &key, int channel)
{
    std::string name = usbChipFamilyName(family) + " " + key;
    if (usbChannelCount(family) > 1 || (family == UsbChipFamily::Unknown && channel > 0))
        name += std::string(" channel ") + char('A' + channel);
    return name;
}

std::string adapterName(const UsbAdapter &a, int channel) { return adapterName(a.family, adapterKey(a), channel); }

// A serial number as the kernel reports it (printable, no '/' or space), or "@" and a place on the
// bus ("1-2.3").
bool isAdapterKey(const std::string &key)
{
    if (key.empty() || key.size() > 64)
        return false;
    if (key[0] == '@')
        return key.size() > 1 && std::all_of(key.begin() + 1, key.end(), [](char c) {
                   return (c >= '0' && c <= '9') || c == '-' || c == '.';
               });
    // Bytes above 0x7F are refused whether char is signed or not: negative values fail the first
    // test, large ones the second.
    return std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F && c != '/'; });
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
    // Reached by Other and by a value outside the enum, so every error becomes a non-zero errno
    // except None.
    return EIO;
}

PortFault adapterFault(PortProblem problem, PortRemedy remedy, const std::string &name, int32_t base)
{
    PortFault fault = portFault(PortFailure::NotAPort, problem, remedy, base, "USB adapter " + name);
    return fault;
}

} // namespace

// Both buffers get their full size here, so writeData() and writeRun() can store by index without
// growing them. The samples need as many bytes as the burst, because a transfer returns one sample
// per byte written.
UsbBitBangBackend::UsbBitBangBackend(std::unique_ptr<UsbBitBangIo> io, std::string name)
    : m_io(std::move(io)), m_name(std::move(name)), m_bytes(BurstCapacity), m_samples(BurstCapacity)
{
}

void UsbBitBangBackend::flush()
{
    // The count is cleared before anything can fail. Bytes held when a transfer fails, or written
    // after that, are dropped instead of sent again, and the buffer has room for the next write
    // either way.
    const int count = m_used;
    m_used = 0;
    // A failed adapter is not tried again: the port layer puts the simulated port in its place.
    if (count == 0 || !healthy())
        return;
    // The first failure stays: healthy() is false from then on, so no later call here reaches the
    // adapter or replaces the reason.
    if (!m_io->transfer(m_bytes.data(), m_samples.data(), count))
        m_failure = m_io->lastFailure();
}

void UsbBitBangBackend::writeRun(std::span<const uint8_t> values)
{
    if (!m_inBurst) {
        // Outside a burst every write goes out on its own.
        for (const uint8_t value : values)
            writeData(value);
        return;
    }
    // With 4000 bytes held, a run of 200 first copies 96 to fill the buffer; the next round
    // flushes all 4096 and holds the remaining 104. As flush() empties the buffer even on a failed
    // adapter, each round takes at least one byte and the loop ends.
    while (!values.empty()) {
        if (m_used == BurstCapacity)
            flush();
        const size_t take = std::min(values.size(), size_t(BurstCapacity - m_used));
        std::copy_n(values.begin(), take, m_bytes.begin() + m_used);
        m_used += int(take);
        values = values.subspan(take);
    }
}

bool UsbBitBangBackend::readBlink()
{
    // Anything still held goes out first, so a read never overtakes a write.
    flush();
    uint8_t pins = UsbBlinkPin; // an unreadable line reads as released, as on the parallel port
    if (healthy() && !m_io->readPins(pins)) {
        m_failure = m_io->lastFailure();
        // Set again because a failed readPins() makes no promise about what it left in the
        // variable.
        pins = UsbBlinkPin;
    }
    return pins & UsbBlinkPin;
}

PortFault UsbBitBangBackend::failure() const
{
    // Starts as the general "device lost" fault, which the switch then narrows by kind. It does
    // not check healthy(), so the result means something only after a failure.
    PortFault fault =
        portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0, "USB adapter " + m_name);
    switch (m_failure.kind) {
    case UsbIoFailure::Kind::Gone:
        fault.problem = PortProblem::DeviceUnplugged;
        break;
    case UsbIoFailure::Kind::NoAnswer:
        fault.problem = PortProblem::DeviceNoAnswer;
        // The limit in whole seconds, here 1.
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
    // Refuses without looking at the bus; adapters are reached only through candidates() and
    // open().
    return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::ServesOnlyWhenChosen, PortRemedy::ChooseOther,
                                       base, "A USB adapter"));
}

std::vector<PortCandidate> UsbBitBangFactory::candidates(int32_t base) const
{
    std::vector<PortCandidate> list;
    for (const UsbAdapter &a : findUsbAdapters(m_settings.sysRoot)) {
        // An adapter whose family reports no channels still gets one entry, so it appears in the
        // list with its refusal instead of vanishing.
        const int channels = std::max(1, usbChannelCount(a.family));
        for (int channel = 0; channel < channels; ++channel) {
            std::string detail = a.product.empty() ? std::string("USB adapter") : a.product;
            if (!a.serial.empty())
                detail += ", serial " + a.serial;
            detail += ", bus " + std::to_string(a.bus) + " device " + std::to_string(a.device);
            // channelDrivers has four entries, so a family may not report more than four channels.
            const std::string &driver = a.channelDrivers[size_t(channel)];
            if (!driver.empty())
                detail += "; in use as a serial port by the " + driver
                          + " driver — choosing it detaches that driver while the bench uses the adapter";
            PortCandidate candidate{candidateId(a, channel), "USB " + adapterName(a, channel), detail, {}};
            if (a.family == UsbChipFamily::Unsupported)
                candidate.refusal =
                    adapterFault(PortProblem::NoBitBangMode, PortRemedy::ChooseOther, adapterName(a, channel), base);
            list.push_back(std::move(candidate));
        }
    }
    return list;
}

const UsbAdapter *UsbBitBangFactory::find(const std::vector<UsbAdapter> &adapters, const std::string &device) const
{
    // The result points into the caller's vector, which must outlive it. If two adapters share a
    // serial, the first in sysName order is taken.
    const std::string key = keyOf(device);
    for (const UsbAdapter &a : adapters)
        if (adapterKey(a) == key)
            return &a;
    return nullptr;
}

int UsbBitBangFactory::channelOf(const std::string &device)
{
    // Lenient where checkChoice() is strict: a missing or unknown letter counts as channel A, and
    // "FT1ABC/C" gives 2.
    const size_t slash = device.rfind('/');
    if (slash == std::string::npos || slash + 1 >= device.size())
        return 0;
    const char letter = device[slash + 1];
    return letter >= 'A' && letter <= 'D' ? letter - 'A' : 0;
}

UsbChipFamily UsbBitBangFactory::familyOf(const std::string &device) const
{
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, device);
    return a ? a->family : UsbChipFamily::Unknown;
}

std::string UsbBitBangFactory::settingsFor(UsbChipFamily family)
{
    const std::string key = usbChipFamilyKey(family);
    return key.empty() ? std::string() : "family=" + key;
}

UsbChipFamily UsbBitBangFactory::familyIn(const std::string &settings)
{
    // rfind() from position 0 matches only at the start. All the text after the prefix is looked
    // up as the key, so nothing may follow it.
    constexpr std::string_view field = "family=";
    return settings.rfind(field, 0) == 0 ? usbChipFamilyFromKey(settings.substr(field.size())) : UsbChipFamily::Unknown;
}

PortFault UsbBitBangFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    // Exactly one character must follow the last '/': in "FT1ABC/B" the slash is at 6 and the size
    // is 8. Only the shape is checked, so a choice stays valid while its adapter is unplugged.
    const size_t slash = device.rfind('/');
    if (slash == std::string::npos || slash + 2 != device.size() || device.back() < 'A' || device.back() > 'D'
        || !isAdapterKey(device.substr(0, slash)))
        return choiceOutOfShape("device", base);
    if (!settings.empty() && familyIn(settings) == UsbChipFamily::Unknown)
        return choiceOutOfShape("settings", base);
    return {};
}

std::string UsbBitBangFactory::deviceLabel(const std::string &device, const std::string &settings) const
{
    // The family of a plugged-in adapter wins over the remembered one, which may be out of date.
    UsbChipFamily family = familyOf(device);
    if (family == UsbChipFamily::Unknown)
        family = familyIn(settings);
    return "USB " + adapterName(family, keyOf(device), channelOf(device));
}

PortProbe UsbBitBangFactory::open(const std::string &device, const std::string &settings, int32_t base)
{
    // The tree is read afresh because the bus and device numbers passed to the driver change when
    // an adapter is plugged in again; the key in the choice does not.
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, device);
    if (!a) {
        // Named as when it was plugged in, where the choice remembers its family.
        const UsbChipFamily known = familyIn(settings);
        const std::string name =
            known == UsbChipFamily::Unknown ? keyOf(device) : adapterName(known, keyOf(device), channelOf(device));
        return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::DeviceNotFound, PortRemedy::Reconnect,
                                           base, "USB adapter " + name));
    }
    const int channel = channelOf(device);
    const std::string name = adapterName(*a, channel);
    // Tested before the channel, so an unsupported chip is reported as such whatever channel was
    // named.
    if (a->family == UsbChipFamily::Unsupported)
        return PortProbe::failed(adapterFault(PortProblem::NoBitBangMode, PortRemedy::ChooseOther, name, base));
    // "FT1ABC/B" has the right shape, but on a chip with one channel its channel 1 is refused
    // here, before anything is opened.
    if (channel >= usbChannelCount(a->family))
        return PortProbe::failed(adapterFault(PortProblem::NoSuchChannel, PortRemedy::ChooseOther, name, base));

    UsbBitBangDriver::Opened opened = m_driver.open({a->bus, a->device, channel});
    if (opened.io) {
        // Bit-bang mode must be running before the backend is handed out, as the backend never
        // starts it. On a refusal, returning destroys the io and with it the open channel.
        if (!opened.io->startBitBang(UsbOutputPins, usbBitBangBaudSetting(a->family))) {
            PortFault fault = adapterFault(PortProblem::BitBangRefused, PortRemedy::None, name, base);
            fault.detail = opened.io->lastFailure().detail;
            return PortProbe::failed(fault);
        }
        // The backend takes over the io, so the channel stays open as long as the backend lives.
        return PortProbe::served(std::make_unique<UsbBitBangBackend>(std::move(opened.io), name));
    }
    // Starts as a plain open failure without a remedy; the switch replaces both for the kinds the
    // user can act on, and the driver's own words go along in each case.
    PortFault fault = portFault(failureFromErrno(errnoOf(opened.error), PortStep::Open), PortProblem::OpenFailed,
                                PortRemedy::None, base, "USB adapter " + name);
    fault.detail = opened.detail;
    switch (fault.kind) {
    // The adapter was in the tree a moment ago but left before it could be opened, so it gets the
    // same problem and remedy as one not found at all.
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
