// An FT232H or FT232R emulated at the kernel's USB boundary on umockdev's test bed, so the real libftdi and libusb run against it.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

// umockdev's test bed: the kernel's device tree and device nodes the emulated adapters appear in.
// One serves a whole test program; every adapter leaves it when destroyed, and it hands out
// addresses as a real bus does, never the same one twice.
class EmulatedUsbBus
{
public:
    EmulatedUsbBus();
    ~EmulatedUsbBus();
    EmulatedUsbBus(const EmulatedUsbBus &) = delete;
    EmulatedUsbBus &operator=(const EmulatedUsbBus &) = delete;

    // Empty when the test bed stands in for /sys and /dev in this process; else why not.
    const std::string &unusableReason() const { return m_unusable; }
    UMockdevTestbed *testbed() const { return m_testbed; }
    int nextAddress() { return ++m_lastAddress; }

private:
    UMockdevTestbed *m_testbed;
    std::string m_unusable;
    int m_lastAddress = 1; // 1 is the root hub's
};

// The adapter appears in the test bed's /sys/bus/usb/devices (ids, serial, speed, the binary
// `descriptors`, its interface with the serial-port driver bound) and as /dev/bus/usb/001/NNN,
// whose usbdevfs requests it answers as the kernel and the chip would: claiming and releasing
// the interface, the serial driver handed over and back, the vendor control requests, bulk OUT
// bytes put on the pins and bulk IN samples sent back in packets with their two modem-status
// bytes, URBs submitted, reaped and discarded. Every request a real chip (or the kernel) would
// refuse is refused and listed in refusals(): a test that ends with any has found a fault.
//
// Needs umockdev's preload library in the process (see runWithUmockdevPreload); the requests
// are answered on umockdev's own thread, so every observation is copied under a lock.
class EmulatedUsbAdapter
{
public:
    enum class Chip { Ft232H, Ft232R };

    // One control request as it reached the chip.
    struct ControlRequest {
        uint8_t requestType;
        uint8_t request;
        uint16_t value;
        uint16_t index;
        uint16_t length;
        bool operator==(const ControlRequest &) const = default;
    };

    // What the chip has been set to.
    struct Settings {
        uint8_t bitMode = 0; // 0: serial port; 0x04: synchronous bit-bang
        uint8_t outputMask = 0; // pins driven in a bit-bang mode
        int baudReference = 0; // Hz: 3 MHz, or 12 MHz on the FT232H when asked for
        int divisorEighths = 0; // the baud-rate divisor in eighths (the reference's 0 and 1 are special)
        int latencyMs = 16;
    };

    // On `bus`, which must be usable and outlive it.
    EmulatedUsbAdapter(EmulatedUsbBus &bus, Chip chip, std::string serial);
    ~EmulatedUsbAdapter();
    EmulatedUsbAdapter(const EmulatedUsbAdapter &) = delete;
    EmulatedUsbAdapter &operator=(const EmulatedUsbAdapter &) = delete;

    // Appears on bus 1 at the next address, its serial-port driver bound to the interface.
    void plugIn();
    // Leaves the bus: transfers in flight end as the kernel ends them, later requests fail.
    void unplug();
    // From now on the chip answers no bulk packet: it sends no samples back and takes no bytes.
    void stopAnswering();
    // From now on the chip takes no bytes from the host, while it still sends its two status bytes
    // every latency period as a real chip does: a read the host cancels races those packets.
    // With `packetBeforeEachDiscard` a packet is due whenever the host discards a read, so the
    // packet always ends the read first: the race lost every time. endStall() lets it take bytes
    // again.
    void stall(bool packetBeforeEachDiscard = false);
    void endStall();
    // The levels of the pins not driven as outputs (unconnected inputs read high: pull-ups).
    void setInputLevels(uint8_t levels);

    int bus() const { return 1; }
    int device() const { return locked(m_device); }
    std::vector<ControlRequest> controlRequests() const { return locked(m_controlRequests); }
    // Every bulk OUT transfer, as submitted.
    std::vector<std::vector<uint8_t>> bulkWrites() const { return locked(m_bulkWrites); }
    Settings settings() const { return locked(m_settings); }
    // The levels on the pins now: the last byte put on the outputs, the inputs' levels.
    uint8_t pins() const
    {
        std::lock_guard lock(m_lock);
        return pinLevels();
    }
    int samplesSent() const { return locked(m_samplesSent); } // pin samples sent back in IN packets
    int samplesHeld() const { return int(locked(m_samples).size()); } // sampled but not yet sent
    // Bulk OUT and IN transfers the host discarded before they finished.
    int cancelledWrites() const { return locked(m_cancelledWrites); }
    int cancelledReads() const { return locked(m_cancelledReads); }
    // Discards that came after the chip had ended the transfer, before the host reaped it: the
    // kernel answers those with EINVAL, and the host gets the transfer back as completed.
    int lateDiscards() const { return locked(m_lateDiscards); }
    bool claimed() const { return locked(m_claimed); } // the interface, through usbdevfs
    bool serialDriverBound() const { return locked(m_driverBound); }
    std::vector<std::string> refusals() const { return locked(m_refusals); }
    // The refusals so far, forgotten: for a test that asks for one on purpose.
    std::vector<std::string> takeRefusals();

private:
    template <typename T> T locked(const T &member) const
    {
        std::lock_guard lock(m_lock);
        return member;
    }

    struct Urb {
        UMockdevIoctlData *data; // the usbdevfs_urb, resolved with its buffer; one reference held
        std::string node; // the device node it came through: only that node's client reaps it
        int done = 0; // OUT: bytes taken so far; IN: bytes filled so far
    };

    static int handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    bool answer(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg);
    void control(Urb &urb);
    int vendorRequest(const ControlRequest &r, uint8_t *data);
    bool setBaudRate(uint16_t value, uint16_t index);
    void pump();
    void finish(std::deque<Urb> &queue, int status);
    void refuse(std::string what);
    uint8_t pinLevels() const;
    void bindSerialDriver(bool bound);
    std::string deviceRecord() const;
    std::string nodePath() const;

    EmulatedUsbBus &m_bus;
    const Chip m_chip;
    const std::string m_serial;
    const int m_packetSize; // bulk max packet: 512 at high speed, 64 at full speed
    const int m_sampleRoom; // the chip's transmit buffer, where synchronous bit-bang keeps samples
    UMockdevIoctlBase *m_handler;
    const std::string m_devicePath, m_interfacePath; // in the test bed's /sys
    std::vector<std::string> m_nodes; // every /dev node a handler was attached to

    mutable std::mutex m_lock; // everything below: umockdev's thread answers the requests
    int m_device = 0; // its address on the bus; 0 until first plugged in
    bool m_plugged = false;
    bool m_answering = true;
    bool m_takingBytes = true;
    bool m_packetBeforeDiscard = false;
    bool m_claimed = false;
    bool m_driverBound = false;
    Settings m_settings;
    uint8_t m_latch = 0; // the last byte put on the pins
    uint8_t m_inputs = 0xFF;
    std::deque<uint8_t> m_samples;
    int64_t m_lastPacketUs = 0; // when the last IN packet went out: the latency timer runs from it
    std::deque<Urb> m_writes, m_reads, m_reaped;
    std::vector<ControlRequest> m_controlRequests;
    std::vector<std::vector<uint8_t>> m_bulkWrites;
    int m_samplesSent = 0;
    int m_cancelledWrites = 0;
    int m_cancelledReads = 0;
    int m_lateDiscards = 0;
    std::vector<std::string> m_refusals;
};

// Runs the program again with umockdev's preload library when it is not yet loaded, once; returns
// only when it already is loaded or could not be added (the tests then skip, saying why).
void runWithUmockdevPreload(char **argv);
