// The emulated USB bit-bang adapter: its sysfs entries, device node and usbdevfs answers.
#include "support/emulated_usb_adapter.h"

#include <umockdev.h>

#include <dlfcn.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// The chip's vendor requests (bRequest), as libftdi and the kernel's serial driver send them.
enum : uint8_t {
    SioReset = 0x00,
    SioModemControl = 0x01,
    SioFlowControl = 0x02,
    SioBaudRate = 0x03,
    SioLineProperties = 0x04,
    SioModemStatus = 0x05,
    SioEventChar = 0x06,
    SioErrorChar = 0x07,
    SioLatency = 0x09,
    SioGetLatency = 0x0A,
    SioBitMode = 0x0B,
    SioReadPins = 0x0C,
};
constexpr uint8_t VendorOut = 0x40, VendorIn = 0xC0;
constexpr uint8_t BulkOutEndpoint = 0x02, BulkInEndpoint = 0x81;
constexpr uint8_t SyncBitBang = 0x04, AsyncBitBang = 0x01;
// The two bytes that open every IN packet: modem status (the low nibble always 1) and line
// status (transmitter empty).
constexpr uint8_t ModemStatus = 0x01, LineStatus = 0x60;
constexpr const char *SerialDriver = "ftdi_sio";

struct ChipFacts {
    uint16_t product;
    uint16_t release;
    const char *speed; // Mbit/s, as sysfs says it
    const char *name;
    int packetSize;
    int sampleRoom;
    std::vector<uint8_t> bitModes; // the modes the chip has (0: serial port)
    bool has12MHzReference;
};

const ChipFacts &facts(EmulatedUsbAdapter::Chip chip)
{
    // FT232H: 1 KiB transmit buffer, MPSSE and the FIFO modes besides bit-bang. FT232R: 256-byte
    // transmit buffer, asynchronous, synchronous and CBUS bit-bang only, no 12 MHz reference.
    static const ChipFacts h{
        0x6014, 0x0900, "480", "Single RS232-HS", 512, 1024, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}, true};
    static const ChipFacts r{0x6001, 0x0600, "12", "FT232R USB UART", 64, 256, {0x00, 0x01, 0x04, 0x20}, false};
    return chip == EmulatedUsbAdapter::Chip::Ft232H ? h : r;
}

// The device descriptor and the one configuration: interface 0, vendor class, bulk IN 0x81 and
// bulk OUT 0x02 of the chip's packet size. Strings 1, 2 and 3 are maker, product and serial.
std::string descriptorsHex(const ChipFacts &f)
{
    const uint8_t ep0 = f.packetSize == 512 ? 0x40 : 0x08;
    const uint8_t device[18] = {0x12,
                                0x01,
                                0x00,
                                0x02,
                                0x00,
                                0x00,
                                0x00,
                                ep0,
                                0x03,
                                0x04,
                                uint8_t(f.product),
                                uint8_t(f.product >> 8),
                                uint8_t(f.release),
                                uint8_t(f.release >> 8),
                                0x01,
                                0x02,
                                0x03,
                                0x01};
    const uint8_t mpsLow = uint8_t(f.packetSize), mpsHigh = uint8_t(f.packetSize >> 8);
    const uint8_t config[32] = {0x09,   0x02,    0x20, 0x00, 0x01, 0x01, 0x00, 0xA0,   0x2D,    0x09, 0x04,
                                0x00,   0x00,    0x02, 0xFF, 0xFF, 0xFF, 0x02, 0x07,   0x05,    0x81, 0x02,
                                mpsLow, mpsHigh, 0x00, 0x07, 0x05, 0x02, 0x02, mpsLow, mpsHigh, 0x00};
    std::string hex;
    char two[3];
    for (uint8_t b : device) {
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    for (uint8_t b : config) {
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    return hex;
}

// "007": how usbfs names bus and device numbers, in decimal.
std::string threeDigits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

usbdevfs_urb &urbOf(UMockdevIoctlData *data) { return *reinterpret_cast<usbdevfs_urb *>(data->data); }

} // namespace

EmulatedUsbBus::EmulatedUsbBus() : m_testbed(umockdev_testbed_new())
{
    // Asked only once a test bed exists: before, the answer is "no" and stays cached.
    if (!umockdev_in_mock_environment())
        m_unusable = "umockdev's preload library (package umockdev) is not loaded in this process, so the test bed "
                     "cannot stand in for /sys and /dev";
}

EmulatedUsbBus::~EmulatedUsbBus() { g_object_unref(m_testbed); }

EmulatedUsbAdapter::EmulatedUsbAdapter(EmulatedUsbBus &bus, Chip chip, std::string serial)
    : m_bus(bus), m_chip(chip), m_serial(std::move(serial)), m_packetSize(facts(chip).packetSize),
      m_sampleRoom(facts(chip).sampleRoom), m_handler(umockdev_ioctl_base_new()),
      m_devicePath("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"), m_interfacePath(m_devicePath + "/1-2:1.0")
{
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(handleIoctl), this);
}

EmulatedUsbAdapter::~EmulatedUsbAdapter()
{
    unplug();
    for (const std::string &node : m_nodes)
        umockdev_testbed_detach_ioctl(m_bus.testbed(), node.c_str(), nullptr);
    {
        std::lock_guard lock(m_lock);
        for (std::deque<Urb> *queue : {&m_writes, &m_reads, &m_reaped})
            for (const Urb &urb : *queue)
                umockdev_ioctl_data_unref(urb.data);
    }
    g_object_unref(m_handler);
}

std::string EmulatedUsbAdapter::nodePath() const { return "/dev/bus/usb/001/" + threeDigits(m_device); }

std::string EmulatedUsbAdapter::deviceRecord() const
{
    const ChipFacts &f = facts(m_chip);
    const std::string devnum = threeDigits(m_device);
    // "A:" values are written with an escaped newline, as sysfs ends its attributes.
    std::string record = "P: " + m_devicePath.substr(4) + "\nN: bus/usb/001/" + devnum
                         + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM="
                         + devnum + "\nE: DEVNAME=/dev/bus/usb/001/" + devnum;
    for (const auto &[name, value] : {std::pair<std::string, std::string>{"idVendor", "0403"},
                                      {"idProduct", hex(f.product, 4)},
                                      {"bcdDevice", hex(f.release, 4)},
                                      {"busnum", "1"},
                                      {"devnum", std::to_string(m_device)},
                                      {"speed", f.speed},
                                      {"product", f.name},
                                      {"serial", m_serial},
                                      {"bConfigurationValue", "1"},
                                      {"bNumConfigurations", "1"},
                                      {"bNumInterfaces", " 1"}})
        record += "\nA: " + name + "=" + value + "\\n";
    record += "\nH: descriptors=" + descriptorsHex(f) + "\n\n";
    // Its one interface; plugIn() then binds the serial-port driver to it, as the kernel does.
    record += "P: " + m_interfacePath.substr(4)
              + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=255/255/255\nA: bInterfaceNumber=00\\n"
                "\nA: bInterfaceClass=ff\\n\nA: bNumEndpoints=02\\n\n";
    return record;
}

void EmulatedUsbAdapter::plugIn()
{
    std::string node;
    {
        std::lock_guard lock(m_lock);
        if (m_plugged)
            return;
        m_device = m_bus.nextAddress(); // a new address on every plug
        node = nodePath();
        m_plugged = true;
        m_answering = true;
        m_takingBytes = true;
        m_packetBeforeDiscard = false;
        m_claimed = false;
        m_settings = {};
        m_latch = 0;
        m_samples.clear();
        m_lastPacketUs = g_get_monotonic_time();
    }
    // The handler first, so the node answers from the moment it appears.
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_bus.testbed(), node.c_str(), m_handler, &error)) {
        std::lock_guard lock(m_lock);
        refuse(std::string("the test bed took no handler for ") + node + ": " + error->message);
        g_error_free(error);
        return;
    }
    m_nodes.push_back(node);
    std::string record;
    {
        std::lock_guard lock(m_lock);
        record = deviceRecord();
    }
    if (!umockdev_testbed_add_from_string(m_bus.testbed(), record.c_str(), &error)) {
        std::lock_guard lock(m_lock);
        refuse(std::string("the test bed took no device: ") + error->message);
        g_error_free(error);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        bindSerialDriver(true);
    }
    umockdev_testbed_uevent(m_bus.testbed(), m_devicePath.c_str(), "add");
}

void EmulatedUsbAdapter::unplug()
{
    std::string node;
    {
        std::lock_guard lock(m_lock);
        if (!m_plugged)
            return;
        m_plugged = false;
        m_claimed = false;
        m_driverBound = false;
        // The kernel ends what is in flight with ESHUTDOWN; the host may still reap it.
        finish(m_writes, -ESHUTDOWN);
        finish(m_reads, -ESHUTDOWN);
        node = nodePath();
    }
    umockdev_testbed_uevent(m_bus.testbed(), m_interfacePath.c_str(), "remove");
    umockdev_testbed_remove_device(m_bus.testbed(), m_interfacePath.c_str());
    umockdev_testbed_uevent(m_bus.testbed(), m_devicePath.c_str(), "remove");
    umockdev_testbed_remove_device(m_bus.testbed(), m_devicePath.c_str());
    gchar *root = umockdev_testbed_get_root_dir(m_bus.testbed());
    ::unlink((std::string(root) + node).c_str());
    g_free(root);
}

void EmulatedUsbAdapter::stopAnswering()
{
    std::lock_guard lock(m_lock);
    m_answering = false;
}

void EmulatedUsbAdapter::stall(bool packetBeforeEachDiscard)
{
    std::lock_guard lock(m_lock);
    m_takingBytes = false;
    m_packetBeforeDiscard = packetBeforeEachDiscard;
}

void EmulatedUsbAdapter::endStall()
{
    std::lock_guard lock(m_lock);
    m_takingBytes = true;
    m_packetBeforeDiscard = false;
}

void EmulatedUsbAdapter::setInputLevels(uint8_t levels)
{
    std::lock_guard lock(m_lock);
    m_inputs = levels;
}

void EmulatedUsbAdapter::bindSerialDriver(bool bound)
{
    m_driverBound = bound;
    // The interface's "driver" link, as sysfs shows a bound driver.
    gchar *root = umockdev_testbed_get_root_dir(m_bus.testbed());
    const std::string link = std::string(root) + m_interfacePath + "/driver";
    g_free(root);
    ::unlink(link.c_str());
    if (bound && ::symlink("../../../../../../bus/usb/drivers/ftdi_sio", link.c_str()) != 0)
        refuse("could not link the serial driver in the test bed's sysfs");
}

void EmulatedUsbAdapter::refuse(std::string what) { m_refusals.push_back(std::move(what)); }

uint8_t EmulatedUsbAdapter::pinLevels() const
{
    if (m_settings.bitMode != SyncBitBang && m_settings.bitMode != AsyncBitBang)
        return m_inputs;
    return uint8_t((m_latch & m_settings.outputMask) | (m_inputs & ~m_settings.outputMask));
}

int EmulatedUsbAdapter::handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    return static_cast<EmulatedUsbAdapter *>(self)->answer(client);
}

bool EmulatedUsbAdapter::answer(UMockdevIoctlClient *client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(m_lock);
    // A node of an earlier plug, or any node once unplugged, is a device that is gone.
    const bool present = m_plugged && nodePath() == umockdev_ioctl_client_get_devnode(client);
    pump();
    long result = 0;
    int error = 0;
    switch (request) {
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        const std::string node = umockdev_ioctl_client_get_devnode(client);
        auto it = std::find_if(m_reaped.begin(), m_reaped.end(), [&node](const Urb &u) { return u.node == node; });
        if (it == m_reaped.end()) {
            error = present ? EAGAIN : ENODEV;
            break;
        }
        UMockdevIoctlData *urb = it->data;
        m_reaped.erase(it);
        UMockdevIoctlData *pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void *), nullptr);
        umockdev_ioctl_data_set_ptr(pointer, 0, urb);
        umockdev_ioctl_data_unref(pointer);
        umockdev_ioctl_data_unref(urb);
        break;
    }
    case USBDEVFS_DISCARDURB: {
        const gulong address = *reinterpret_cast<gulong *>(arg->data);
        const auto sameUrb = [address](const Urb &u) { return u.data->client_addr == address; };
        // The latency timer runs out just now: its status packet ends the read before the discard.
        if (m_packetBeforeDiscard && std::any_of(m_reads.begin(), m_reads.end(), sameUrb)) {
            m_lastPacketUs = 0;
            pump();
        }
        bool found = false;
        for (std::deque<Urb> *queue : {&m_writes, &m_reads}) {
            auto it = std::find_if(queue->begin(), queue->end(), sameUrb);
            if (it == queue->end())
                continue;
            found = true;
            usbdevfs_urb &u = urbOf(it->data);
            u.status = -ECONNRESET; // what usb_unlink_urb gives a cancelled URB
            u.actual_length = it->done;
            ++(queue == &m_writes ? m_cancelledWrites : m_cancelledReads);
            m_reaped.push_back(*it);
            queue->erase(it);
            break;
        }
        if (!found) {
            if (std::any_of(m_reaped.begin(), m_reaped.end(), sameUrb))
                ++m_lateDiscards;
            error = EINVAL;
        }
        break;
    }
    default:
        if (!present) {
            error = ENODEV;
            break;
        }
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
            *reinterpret_cast<uint32_t *>(caps->data) = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                                                        | USBDEVFS_CAP_NO_PACKET_SIZE_LIM
                                                        | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            umockdev_ioctl_data_unref(caps);
            break;
        }
        case USBDEVFS_SUBMITURB:
            submit(client, arg);
            return true;
        case USBDEVFS_DISCONNECT_CLAIM: {
            UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_disconnect_claim), nullptr);
            const auto &dc = *reinterpret_cast<usbdevfs_disconnect_claim *>(d->data);
            const bool named = m_driverBound && std::strcmp(dc.driver, SerialDriver) == 0;
            if (dc.interface != 0) {
                refuse("claim of interface " + std::to_string(dc.interface) + ": the chip has only interface 0");
                error = EINVAL; // as the kernel answers for an interface the device lacks
            } else if (m_driverBound
                       && ((dc.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER && !named)
                           || (dc.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER && named))) {
                error = EBUSY;
            } else {
                bindSerialDriver(false);
                m_claimed = true;
            }
            umockdev_ioctl_data_unref(d);
            break;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE: {
            UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
            const unsigned interface = *reinterpret_cast<unsigned *>(d->data);
            umockdev_ioctl_data_unref(d);
            const bool claim = request == USBDEVFS_CLAIMINTERFACE;
            if (interface != 0) {
                refuse((claim ? "claim" : "release") + std::string(" of interface ") + std::to_string(interface)
                       + ": the chip has only interface 0");
                error = ENOENT;
            } else if (claim && m_driverBound) {
                error = EBUSY; // the serial driver holds it
            } else if (!claim && !m_claimed) {
                refuse("release of interface 0, which was not claimed");
                error = EINVAL;
            } else {
                m_claimed = claim;
            }
            break;
        }
        case USBDEVFS_GETDRIVER: {
            UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
            auto &gd = *reinterpret_cast<usbdevfs_getdriver *>(d->data);
            if (gd.interface != 0 || (!m_driverBound && !m_claimed))
                error = ENODATA;
            else
                std::snprintf(gd.driver, sizeof gd.driver, "%s", m_claimed ? "usbfs" : SerialDriver);
            umockdev_ioctl_data_unref(d);
            break;
        }
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData *d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
            const auto &io = *reinterpret_cast<usbdevfs_ioctl *>(d->data);
            if (io.ifno != 0) {
                refuse("driver request for interface " + std::to_string(io.ifno) + ": the chip has only interface 0");
                error = EINVAL;
            } else if (unsigned(io.ioctl_code) == USBDEVFS_DISCONNECT) {
                if (m_driverBound)
                    bindSerialDriver(false);
                else
                    error = ENODATA;
            } else if (unsigned(io.ioctl_code) == USBDEVFS_CONNECT) {
                if (!m_claimed) // the kernel binds a driver to an interface nothing holds
                    bindSerialDriver(true);
            } else {
                refuse("driver request " + hex(unsigned(io.ioctl_code), 4) + " the emulation does not know");
                error = ENOTTY;
            }
            umockdev_ioctl_data_unref(d);
            break;
        }
        default:
            refuse("usbdevfs request " + hex(unsigned(request), 8) + " the emulation does not know");
            error = ENOTTY;
            break;
        }
    }
    umockdev_ioctl_client_complete(client, error ? -1 : result, error);
    return true;
}

void EmulatedUsbAdapter::submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
{
    UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb &u = urbOf(data);
    // The buffer becomes a local copy that goes back to the host when the URB is reaped.
    if (u.buffer_length > 0) {
        UMockdevIoctlData *buffer =
            umockdev_ioctl_data_resolve(data, G_STRUCT_OFFSET(usbdevfs_urb, buffer), size_t(u.buffer_length), nullptr);
        if (buffer)
            umockdev_ioctl_data_unref(buffer); // the URB keeps it
    }
    u.actual_length = 0;
    u.status = 0;
    int error = 0;
    Urb urb{data, umockdev_ioctl_client_get_devnode(client)};
    if (u.type == USBDEVFS_URB_TYPE_CONTROL && u.endpoint == 0 && u.buffer_length >= 8) {
        control(urb);
        m_reaped.push_back(urb);
    } else if (u.type == USBDEVFS_URB_TYPE_BULK && (u.endpoint == BulkOutEndpoint || u.endpoint == BulkInEndpoint)) {
        if (!m_claimed)
            refuse("bulk transfer on interface 0 before claiming it");
        if (u.endpoint == BulkOutEndpoint) {
            const auto *bytes = static_cast<const uint8_t *>(u.buffer);
            m_bulkWrites.emplace_back(bytes, bytes + u.buffer_length);
            m_writes.push_back(urb);
        } else {
            // The chip sends whole packets: a read that is not a whole number of them can overflow.
            if (u.buffer_length % m_packetSize != 0)
                refuse("bulk read of " + std::to_string(u.buffer_length) + " bytes, not a multiple of the "
                       + std::to_string(m_packetSize) + "-byte packet");
            m_reads.push_back(urb);
        }
        pump();
    } else {
        refuse("URB of type " + std::to_string(u.type) + " to endpoint " + hex(u.endpoint, 2)
               + ", which the chip does not have");
        umockdev_ioctl_data_unref(data);
        error = ENOENT;
    }
    umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
}

void EmulatedUsbAdapter::control(Urb &urb)
{
    usbdevfs_urb &u = urbOf(urb.data);
    auto *buffer = static_cast<uint8_t *>(u.buffer);
    const ControlRequest r{buffer[0], buffer[1], uint16_t(buffer[2] | buffer[3] << 8),
                           uint16_t(buffer[4] | buffer[5] << 8), uint16_t(buffer[6] | buffer[7] << 8)};
    m_controlRequests.push_back(r);
    const int sent = (r.requestType & 0x7F) == VendorOut ? vendorRequest(r, buffer + 8) : -1;
    if (sent < 0) {
        if ((r.requestType & 0x7F) != VendorOut)
            refuse("standard request " + hex(r.requestType, 2) + "/" + hex(r.request, 2)
                   + ", which the emulation does not answer");
        u.status = -EPIPE; // the chip stalls what it refuses
        return;
    }
    u.actual_length = std::min<int>(sent, r.length);
}

// Returns the bytes the chip sends back, or -1 when it refuses the request.
int EmulatedUsbAdapter::vendorRequest(const ControlRequest &r, uint8_t *data)
{
    const ChipFacts &f = facts(m_chip);
    const bool in = r.requestType == VendorIn;
    const bool wantsIn = r.request == SioModemStatus || r.request == SioGetLatency || r.request == SioReadPins;
    const std::string what =
        "vendor request " + hex(r.request, 2) + " (value " + hex(r.value, 4) + ", index " + hex(r.index, 4) + ")";
    if (in != wantsIn) {
        refuse(what + " in the wrong direction");
        return -1;
    }
    // The low byte of wIndex names the channel (1 = A, 0 taken as A) on every request but the
    // FT232R's baud rate, where it carries divisor bits.
    if (!(r.request == SioBaudRate && m_chip == Chip::Ft232R) && (r.index & 0xFF) > 1) {
        refuse(what + ": channel " + std::to_string(r.index & 0xFF) + " on a chip with one channel");
        return -1;
    }
    switch (r.request) {
    case SioReset:
        if (r.value > 2) {
            refuse(what + ": a reset the chip does not have");
            return -1;
        }
        if (r.value != 1) // 1 purges the bytes from the host, held in the chip only for a moment here
            m_samples.clear();
        return 0;
    case SioModemControl:
    case SioFlowControl:
    case SioLineProperties:
    case SioEventChar:
    case SioErrorChar:
        return 0;
    case SioBaudRate:
        return setBaudRate(r.value, r.index) ? 0 : -1;
    case SioModemStatus:
        data[0] = ModemStatus;
        data[1] = LineStatus;
        return 2;
    case SioLatency:
        // 1–255 ms; the kernel's serial driver itself sets 1 ms for low latency.
        if (r.value < 1 || r.value > 255) {
            refuse(what + ": latency outside 1–255 ms");
            return -1;
        }
        m_settings.latencyMs = r.value;
        return 0;
    case SioGetLatency:
        data[0] = uint8_t(m_settings.latencyMs);
        return 1;
    case SioBitMode: {
        const uint8_t mode = uint8_t(r.value >> 8);
        if (std::find(f.bitModes.begin(), f.bitModes.end(), mode) == f.bitModes.end()) {
            refuse(what + ": bit mode " + hex(mode, 2) + ", which this chip does not have");
            return -1;
        }
        m_settings.bitMode = mode;
        m_settings.outputMask = uint8_t(r.value);
        return 0;
    }
    case SioReadPins:
        data[0] = pinLevels();
        return 1;
    default:
        refuse(what + ", which the chip does not know");
        return -1;
    }
}

// The divisor: bits 0–13 of wValue its whole part, bits 14–15 and one more bit (wIndex bit 0 on
// the FT232R, bit 8 on the FT232H) a code for its eighths; wIndex bit 9 on the FT232H picks the
// 12 MHz reference instead of 3 MHz. Whole parts 0 and 1 stand for 3 and 2 MBd and take no eighths.
bool EmulatedUsbAdapter::setBaudRate(uint16_t value, uint16_t index)
{
    static constexpr int eighthsOfCode[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const bool h = facts(m_chip).has12MHzReference;
    const int high = h ? (index >> 8) & 1 : index & 1;
    const int stray = h ? index & 0xFC00 : index & 0xFFFE;
    const int code = (value >> 14) | high << 2;
    const int whole = value & 0x3FFF;
    const std::string what = "baud rate (value " + hex(value, 4) + ", index " + hex(index, 4) + ")";
    if (stray) {
        refuse(what + ": bits the chip does not have" + (h ? "" : " (no 12 MHz reference on this chip)"));
        return false;
    }
    if (whole < 2 && code != 0) {
        refuse(what + ": a fractional divisor below 2");
        return false;
    }
    m_settings.baudReference = h && (index & 0x200) ? 12000000 : 3000000;
    m_settings.divisorEighths = whole * 8 + eighthsOfCode[code];
    return true;
}

void EmulatedUsbAdapter::finish(std::deque<Urb> &queue, int status)
{
    for (Urb &urb : queue) {
        urbOf(urb.data).status = status;
        urbOf(urb.data).actual_length = urb.done;
        m_reaped.push_back(urb);
    }
    queue.clear();
}

// Moves what the chip would have moved by now: bytes from the host onto the pins while the
// samples they make have room, and samples back to the host in packets.
void EmulatedUsbAdapter::pump()
{
    if (!m_plugged || !m_answering)
        return;
    const bool sync = m_settings.bitMode == SyncBitBang;
    const int payload = m_packetSize - 2;
    for (bool moved = true; moved;) {
        moved = false;
        while (m_takingBytes && !m_writes.empty()) {
            Urb &w = m_writes.front();
            usbdevfs_urb &u = urbOf(w.data);
            const auto *bytes = static_cast<const uint8_t *>(u.buffer);
            while (w.done < u.buffer_length && (!sync || int(m_samples.size()) < m_sampleRoom)) {
                // In synchronous bit-bang the pins are read first, then the byte drives them: each
                // sample is one byte behind.
                if (sync)
                    m_samples.push_back(pinLevels());
                if (sync || m_settings.bitMode == AsyncBitBang)
                    m_latch = bytes[w.done];
                ++w.done;
                moved = true;
            }
            if (w.done < u.buffer_length)
                break;
            u.actual_length = u.buffer_length;
            m_reaped.push_back(w);
            m_writes.pop_front();
        }
        // A full packet goes out at once; what is less waits for the latency timer, which sends it
        // (or the two status bytes alone) and ends the read with that short packet.
        const int64_t now = g_get_monotonic_time();
        while (!m_reads.empty()) {
            Urb &r = m_reads.front();
            usbdevfs_urb &u = urbOf(r.data);
            auto *buffer = static_cast<uint8_t *>(u.buffer);
            auto packet = [&](int samples) {
                buffer[r.done] = ModemStatus;
                buffer[r.done + 1] = LineStatus;
                std::copy_n(m_samples.begin(), samples, buffer + r.done + 2);
                m_samples.erase(m_samples.begin(), m_samples.begin() + samples);
                r.done += 2 + samples;
                m_samplesSent += samples;
                m_lastPacketUs = now;
                moved = true;
            };
            while (r.done + m_packetSize <= u.buffer_length && int(m_samples.size()) >= payload)
                packet(payload);
            const bool full = r.done + m_packetSize > u.buffer_length;
            if (!full && now - m_lastPacketUs < int64_t(m_settings.latencyMs) * 1000)
                break;
            if (!full)
                packet(int(m_samples.size()));
            u.actual_length = r.done;
            m_reaped.push_back(r);
            m_reads.pop_front();
        }
    }
}

std::vector<std::string> EmulatedUsbAdapter::takeRefusals()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_refusals, {});
}

namespace
{
// The shared library AddressSanitizer's runtime came from, where the program was built with it as
// one (GCC's way; clang puts it in the program itself): empty otherwise.
std::string sanitizerRuntimeLibrary()
{
    Dl_info runtime{}, program{};
    void *init = ::dlsym(RTLD_DEFAULT, "__asan_init");
    if (!init || !::dladdr(init, &runtime) || !runtime.dli_fname
        || !::dladdr(reinterpret_cast<void *>(&runWithUmockdevPreload), &program))
        return {};
    return runtime.dli_fbase == program.dli_fbase ? std::string() : std::string(runtime.dli_fname);
}
} // namespace

void runWithUmockdevPreload(char **argv)
{
    const char *current = std::getenv("LD_PRELOAD");
    const std::string before = current ? current : "";
    if (before.find("libumockdev-preload") != std::string::npos || std::getenv("KLD_UMOCKDEV_TRIED"))
        return;
    // That runtime must be the first library loaded, before anything preloaded: it goes first, and
    // umockdev's library, whose calls it then sees as the program's, after it.
    const std::string runtime = sanitizerRuntimeLibrary();
    std::string preload = runtime.empty() ? "" : runtime + ":";
    preload += "libumockdev-preload.so.0";
    if (!before.empty())
        preload += ":" + before;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv("KLD_UMOCKDEV_TRIED", "1", 1); // a library the loader cannot find is tried once
    ::execv("/proc/self/exe", argv);
    // Could not run again: carry on as before, and skip.
    if (current)
        ::setenv("LD_PRELOAD", before.c_str(), 1);
    else
        ::unsetenv("LD_PRELOAD");
}
