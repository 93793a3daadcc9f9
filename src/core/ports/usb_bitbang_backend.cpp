// The USB bit-bang backend: bursts held and sent in one write, BLINK from its pin, and the reasons in words.
#include "core/ports/usb_bitbang_backend.h"

#include <algorithm>

namespace
{

// A candidate is "<serial>/<channel letter>", or "@<bus place>/<channel letter>" for an adapter
// without a serial number: the serial keeps a saved choice valid when the adapter moves to
// another socket.
std::string adapterKey(const UsbAdapter &a) { return a.serial.empty() ? "@" + a.sysName : a.serial; }

// Channel 1 of the adapter with serial FT1ABC gives "FT1ABC/B". The letter is written even for a
// single-channel chip, so keyOf() and channelOf() can take each id apart in the same way.
std::string candidateId(const UsbAdapter &a, int channel) { return adapterKey(a) + "/" + char('A' + channel); }

// Cuts at the last slash, so a slash inside the key itself would survive. An id without a slash
// comes back whole, because substr() then gets npos as its length.
std::string keyOf(const std::string &candidateId) { return candidateId.substr(0, candidateId.rfind('/')); }

// "FT232H FT1ABC", "FT2232H FT5XYZ channel B": how the user knows the adapter.
std::string adapterName(const UsbAdapter &a, int channel)
{
    std::string name = usbChipFamilyName(a.family) + " " + adapterKey(a);
    if (usbChannelCount(a.family) > 1)
        name += std::string(" channel ") + char('A' + channel);
    return name;
}

} // namespace

// Both buffers get their full size here, so flush() can hand their storage straight to the
// transfer without allocating.
UsbBitBangBackend::UsbBitBangBackend(std::unique_ptr<UsbBitBangIo> io, std::string name)
    : m_io(std::move(io)), m_name(std::move(name)), m_bytes(BurstCapacity), m_samples(BurstCapacity)
{
}

void UsbBitBangBackend::flush()
{
    // The count is taken and the buffer marked empty before anything can fail, so a burst is sent
    // at most once and is dropped if the adapter has already failed.
    const int count = m_used;
    m_used = 0;
    // A failed adapter is not tried again: the port layer puts the simulated port in its place.
    if (count == 0 || !healthy())
        return;
    // The transfer fills m_samples while it sends m_bytes; flush() itself does not look at the
    // samples. On failure the reason is kept for failureReason().
    if (!m_io->transfer(m_bytes.data(), m_samples.data(), count))
        m_failure = m_io->lastFailure();
}

// The result is either UsbBlinkPin or 0. The high byte, which holds the control register on a
// parallel port, stays 0 here.
uint16_t UsbBitBangBackend::readStatusWord()
{
    // Anything still held goes out first, so a read never overtakes a write.
    flush();
    uint8_t pins = UsbBlinkPin; // an unreadable line reads as released, as on the parallel port
    if (healthy() && !m_io->readPins(pins))
        m_failure = m_io->lastFailure();
    // The adapter has no status register: only BLINK, in the bit where the parallel port has it.
    return uint16_t(pins & UsbBlinkPin);
}

// Words the stored failure for the user. Kinds without a case of their own share the last text,
// which carries the detail from the I/O layer.
std::string UsbBitBangBackend::failureReason() const
{
    const std::string adapter = "USB adapter " + m_name + ": ";
    switch (m_failure.kind) {
    case UsbIoFailure::Kind::Gone:
        return adapter + "unplugged — plug it in again, then press Try again.";
    case UsbIoFailure::Kind::NoAnswer:
        return adapter + "did not answer within " + std::to_string(UsbAnswerLimit.count())
               + " s — was it unplugged? Plug it in and press Try again.";
    default:
        return adapter + "stopped answering (" + m_failure.detail
               + ") — was it unplugged? Plug it in and press Try again.";
    }
}

// Fails for every address without looking for adapters; the address only appears in the message.
PortProbe UsbBitBangFactory::probe(int32_t base)
{
    return PortProbe::failed(PortFailure::NoPort, "A USB adapter serves " + portAddressText(base)
                                                      + " only when chosen with \"Hardware…\" in the Virtual Bench.");
}

std::vector<PortCandidate> UsbBitBangFactory::candidates() const
{
    std::vector<PortCandidate> list;
    for (const UsbAdapter &a : findUsbAdapters(m_settings.sysRoot)) {
        // At least one entry per adapter, so a chip with a channel count of 0 is still listed with
        // its reason, though open() will refuse it. A two-channel chip gives entries A and B.
        const int channels = std::max(1, usbChannelCount(a.family));
        for (int channel = 0; channel < channels; ++channel) {
            std::string detail = a.product.empty() ? std::string("USB adapter") : a.product;
            if (!a.serial.empty())
                detail += ", serial " + a.serial;
            detail += ", bus " + std::to_string(a.bus) + " device " + std::to_string(a.device);
            if (a.family == UsbChipFamily::Unsupported)
                detail += "; its chip has no synchronous bit-bang mode";
            // Indexed without a bounds check, so the list needs an entry for each channel counted
            // above, including the single one granted to an unsupported chip.
            const std::string &driver = a.channelDrivers[size_t(channel)];
            if (!driver.empty())
                detail += "; in use as a serial port by the " + driver
                          + " driver — choosing it detaches that driver while the bench uses the adapter";
            list.push_back({candidateId(a, channel), "USB " + adapterName(a, channel), detail, true});
        }
    }
    return list;
}

// Compares only the part before the channel letter, and the first match wins. The pointer returned
// points into `adapters`, so the caller must keep that vector alive and unchanged while using it.
const UsbAdapter *UsbBitBangFactory::find(const std::vector<UsbAdapter> &adapters, const std::string &candidateId) const
{
    const std::string key = keyOf(candidateId);
    for (const UsbAdapter &a : adapters)
        if (adapterKey(a) == key)
            return &a;
    return nullptr;
}

// "FT1ABC/B" gives 1. A missing slash, nothing after it, or a letter outside A to D gives channel
// 0. Only the first character after the slash counts, and lower case is not accepted.
int UsbBitBangFactory::channelOf(const std::string &candidateId)
{
    const size_t slash = candidateId.rfind('/');
    if (slash == std::string::npos || slash + 1 >= candidateId.size())
        return 0;
    const char letter = candidateId[slash + 1];
    return letter >= 'A' && letter <= 'D' ? letter - 'A' : 0;
}

// Searches the adapters afresh. An adapter that is not found also gives Unsupported, so the two
// cases look alike to the caller.
UsbChipFamily UsbBitBangFactory::familyOf(const std::string &candidateId) const
{
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, candidateId);
    return a ? a->family : UsbChipFamily::Unsupported;
}

PortProbe UsbBitBangFactory::open(const std::string &candidateId, int32_t)
{
    // Looked up again rather than remembered, since the bus and device numbers passed to the
    // driver below must be those of the present socket.
    const std::vector<UsbAdapter> adapters = findUsbAdapters(m_settings.sysRoot);
    const UsbAdapter *a = find(adapters, candidateId);
    if (!a)
        return PortProbe::failed(PortFailure::NoPort, "USB adapter " + keyOf(candidateId)
                                                          + ": not found — plug it in, then press Try again.");
    const int channel = channelOf(candidateId);
    const std::string name = adapterName(*a, channel);
    // Tested before the channel, so an unsupported chip gets this explanation and not a complaint
    // about its channel.
    if (a->family == UsbChipFamily::Unsupported)
        return PortProbe::failed(PortFailure::NotAPort,
                                 "USB adapter " + name
                                     + ": its chip does not support synchronous bit-bang mode — use an FT232R, "
                                       "FT245R, FT232H, FT2232H, FT2232D or FT4232H adapter.");
    // channelOf() accepts A to D for any chip, so the range is checked here: an id ending in "/C"
    // on a two-channel chip gives 2 and is refused.
    if (channel >= usbChannelCount(a->family))
        return PortProbe::failed(PortFailure::NotAPort, "USB adapter " + name + ": the chip has no such channel.");

    // Nothing is opened until the checks above have passed, so those refusals leave the device
    // untouched.
    UsbBitBangDriver::Opened opened = m_settings.driver->open({a->bus, a->device, channel});
    if (opened.io) {
        // Bit-bang mode must be running before the backend takes over the I/O object. On refusal
        // `opened` still owns it, so its last failure can be read for the message before it is
        // destroyed on return.
        if (!opened.io->startBitBang(UsbOutputPins, usbBitBangBaudSetting(a->family)))
            return PortProbe::failed(PortFailure::NotAPort, "USB adapter " + name
                                                                + ": the chip refused synchronous bit-bang mode ("
                                                                + opened.io->lastFailure().detail + ").");
        return PortProbe::served(std::make_unique<UsbBitBangBackend>(std::move(opened.io), name));
    }
    // Reached only when the driver returned no I/O object; the error then selects the failure kind
    // and the advice given to the user.
    switch (opened.error) {
    case UsbOpenError::Gone:
        return PortProbe::failed(PortFailure::NoPort,
                                 "USB adapter " + name + ": not found — plug it in, then press Try again.");
    case UsbOpenError::PermissionDenied:
        return PortProbe::failed(PortFailure::PermissionDenied,
                                 "USB adapter " + name
                                     + ": permission denied — install the bench's udev rule "
                                       "(70-kld-testbench-ftdi.rules, installed with the package), then unplug "
                                       "the adapter and plug it in again.");
    case UsbOpenError::Busy:
        return PortProbe::failed(PortFailure::Busy, "USB adapter " + name
                                                        + ": in use by another program — close it, then press "
                                                          "Try again.");
    default:
        return PortProbe::failed(PortFailure::Other,
                                 "USB adapter " + name + ": could not be opened (" + opened.detail + ").");
    }
}
