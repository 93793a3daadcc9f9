// The real USB bit-bang adapters through libftdi: open a channel, synchronous bit-bang, one write per burst.
#include "core/ports/usb_bitbang/io.h"

#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Our words for how a transfer ended, when it did not complete.
const char *transferEnd(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_STALL:
        return "the adapter refused a transfer";
    case LIBUSB_TRANSFER_OVERFLOW:
        return "the adapter sent more than was asked for";
    case LIBUSB_TRANSFER_TIMED_OUT:
        return "a transfer timed out";
    case LIBUSB_TRANSFER_CANCELLED:
        return "a transfer was cancelled";
    default:
        return "a transfer failed";
    }
}

// How long the cancelled transfers may take to come back once the answer limit has passed. The
// kernel hands a discarded transfer back at once; this only bounds the wait should it not.
constexpr std::chrono::milliseconds CancelLimit{100};

// The most one read asks for; more samples come in further reads.
constexpr int ReadLimit = 16384;

// The bulk transfers of a burst are ours, on libftdi's libusb handle: libftdi's own read resubmits
// itself after every packet that is not cancelled, and the chip sends a packet of its two status
// bytes every latency period even when it has nothing else to send. A cancel that reaches the
// kernel just after such a packet ended the read finds nothing to discard (EINVAL), so libusb
// hands the read back as completed, libftdi submits it again, and its wait for the cancel never
// ends. Our read is resubmitted only while no stop was asked for, so it ends either way.
class LibftdiIo final : public UsbBitBangIo
{
public:
    LibftdiIo(ftdi_context *ftdi, std::chrono::milliseconds answerLimit)
        : m_ftdi(ftdi), m_answerLimit(answerLimit), m_write(libusb_alloc_transfer(0)), m_read(libusb_alloc_transfer(0))
    {
    }
    ~LibftdiIo() override
    {
        // The pins keep their last levels (chip select high): switching bit-bang mode off would hand
        // them back to their serial functions, and those would pull the I2C lines. Closing releases
        // the channel, and libusb gives a detached serial-port driver its device back. A transfer
        // that never came back leaves libusb's list with the handle, so both can be freed after.
        ftdi_usb_close(m_ftdi);
        libusb_free_transfer(m_write);
        libusb_free_transfer(m_read);
        ftdi_free(m_ftdi);
    }

    bool startBitBang(uint8_t outputs, int baudSetting) override
    {
        // Synchronous bit-bang: every byte written comes back as one sample of the pins, taken as
        // it goes out. Reading the samples back tells when the last byte of a burst is on the pins,
        // so whatever follows (the next command, a BLINK read) reaches the adapter only after it —
        // the order the chips always saw on the parallel port. Asynchronous mode would return as
        // soon as the bytes are in the chip's buffer and would need a purge-and-wait guess instead.
        // The rate is set after the mode: libftdi scales it for bit-bang only then. A latency timer
        // of 1 ms sends the samples back at once instead of after 16 ms. Each of these calls sets
        // libftdi's error words when it fails.
        if (ftdi_set_bitmode(m_ftdi, outputs, BITMODE_SYNCBB) == 0 && ftdi_set_baudrate(m_ftdi, baudSetting) == 0
            && ftdi_set_latency_timer(m_ftdi, 1) == 0 && ftdi_tcioflush(m_ftdi) == 0)
            return true;
        return fail(UsbIoFailure::Kind::Failed, ftdi_get_error_string(m_ftdi));
    }

    bool transfer(const uint8_t *bytes, uint8_t *samples, int count) override
    {
        if (count <= 0)
            return true;
        if (!m_write || !m_read || m_stuck)
            return fail(UsbIoFailure::Kind::Failed, "a transfer could not be started");
        // The read is submitted before the write: in synchronous mode the chip stops putting bytes on
        // the pins while its sample buffer is full, so the samples must flow back while the bytes go
        // in — one write of the whole burst, with the read running beside it.
        const auto deadline = std::chrono::steady_clock::now() + m_answerLimit;
        m_samples = samples;
        m_wanted = count;
        m_sampled = m_written = 0;
        m_stopping = false;
        m_readEnd = m_writeEnd = LIBUSB_TRANSFER_COMPLETED;
        const int packet = int(m_ftdi->max_packet_size);
        const int packets = (count + packet - 3) / (packet - 2); // each opens with two status bytes
        m_readBuffer.resize(size_t(std::min(packets, ReadLimit / packet) * packet));
        libusb_fill_bulk_transfer(m_read, m_ftdi->usb_dev, uint8_t(m_ftdi->out_ep), m_readBuffer.data(),
                                  int(m_readBuffer.size()), &LibftdiIo::sampled, this, 0);
        if (!submit(m_read, m_readInFlight, m_readEnd))
            return failedToStart(m_readEnd);
        libusb_fill_bulk_transfer(m_write, m_ftdi->usb_dev, uint8_t(m_ftdi->in_ep), const_cast<uint8_t *>(bytes), count,
                                  &LibftdiIo::written, this, 0);
        if (!submit(m_write, m_writeInFlight, m_writeEnd)) {
            stop();
            return failedToStart(m_writeEnd);
        }
        const auto failed = [this] {
            return m_writeEnd != LIBUSB_TRANSFER_COMPLETED || m_readEnd != LIBUSB_TRANSFER_COMPLETED;
        };
        handleEventsUntil(deadline, [this, &failed] { return (!m_writeInFlight && !m_readInFlight) || failed(); });
        const bool failedEarly = failed();
        const bool answered = !m_writeInFlight && !m_readInFlight;
        stop();
        if (m_writeEnd == LIBUSB_TRANSFER_NO_DEVICE || m_readEnd == LIBUSB_TRANSFER_NO_DEVICE)
            return fail(UsbIoFailure::Kind::Gone);
        if (!failedEarly && !answered)
            return fail(UsbIoFailure::Kind::NoAnswer);
        if (m_writeEnd != LIBUSB_TRANSFER_COMPLETED || m_written != count)
            return fail(UsbIoFailure::Kind::Failed, transferEnd(m_writeEnd));
        if (m_readEnd != LIBUSB_TRANSFER_COMPLETED || m_sampled != count)
            return fail(UsbIoFailure::Kind::Failed, transferEnd(m_readEnd));
        return true;
    }

    bool readPins(uint8_t &pins) override
    {
        unsigned char value = 0;
        if (ftdi_read_pins(m_ftdi, &value) != 0)
            return fail(UsbIoFailure::Kind::Failed, ftdi_get_error_string(m_ftdi)); // set by the call
        pins = value;
        return true;
    }

    UsbIoFailure lastFailure() const override { return m_failure; }

private:
    // Submits a filled transfer; on failure, how it ended.
    static bool submit(libusb_transfer *transfer, bool &inFlight, libusb_transfer_status &end)
    {
        const int result = libusb_submit_transfer(transfer);
        inFlight = result == 0;
        if (!inFlight)
            end = result == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE : LIBUSB_TRANSFER_ERROR;
        return inFlight;
    }

    static void LIBUSB_CALL written(libusb_transfer *transfer)
    {
        auto *self = static_cast<LibftdiIo *>(transfer->user_data);
        self->m_writeInFlight = false;
        self->m_writeEnd = transfer->status;
        self->m_written = transfer->actual_length;
    }

    // Every packet opens with the chip's two status bytes; the samples follow. The read goes on
    // until all samples are back, unless a stop was asked for.
    static void LIBUSB_CALL sampled(libusb_transfer *transfer)
    {
        auto *self = static_cast<LibftdiIo *>(transfer->user_data);
        self->m_readInFlight = false;
        self->m_readEnd = transfer->status;
        if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
            return;
        const int packet = int(self->m_ftdi->max_packet_size);
        for (int at = 0; at < transfer->actual_length; at += packet) {
            const int length = std::min(packet, transfer->actual_length - at) - 2;
            const int taken = std::min(length, self->m_wanted - self->m_sampled);
            if (taken > 0) {
                std::memcpy(self->m_samples + self->m_sampled, transfer->buffer + at + 2, size_t(taken));
                self->m_sampled += taken;
            }
        }
        if (self->m_sampled < self->m_wanted && !self->m_stopping)
            submit(transfer, self->m_readInFlight, self->m_readEnd);
    }

    // Handles libusb's events until `done` holds or the deadline has passed.
    template <typename Done> void handleEventsUntil(std::chrono::steady_clock::time_point deadline, Done done)
    {
        while (!done()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return;
            const auto step = std::chrono::duration_cast<std::chrono::microseconds>(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
            timeval wait{0, suseconds_t(step.count())};
            const int result = libusb_handle_events_timeout_completed(m_ftdi->usb_ctx, &wait, nullptr);
            if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
                return;
        }
    }

    // Cancels what is still in flight and waits, for CancelLimit at most, until it is back. Nothing
    // is resubmitted from here on, so a cancel that comes too late ends the transfer as well as one
    // in time. A transfer still not back is left to the close, and the channel is not used again.
    void stop()
    {
        m_stopping = true;
        if (!m_writeInFlight && !m_readInFlight)
            return;
        if (m_writeInFlight)
            libusb_cancel_transfer(m_write);
        if (m_readInFlight)
            libusb_cancel_transfer(m_read);
        handleEventsUntil(std::chrono::steady_clock::now() + CancelLimit,
                          [this] { return !m_writeInFlight && !m_readInFlight; });
        m_stuck = m_writeInFlight || m_readInFlight;
    }

    bool failedToStart(libusb_transfer_status end)
    {
        if (end == LIBUSB_TRANSFER_NO_DEVICE)
            return fail(UsbIoFailure::Kind::Gone);
        return fail(UsbIoFailure::Kind::Failed, "a transfer could not be started");
    }

    // Records why a call failed. An adapter that has left the bus is told as such, whatever call
    // noticed it first: libusb then finds its entry in the kernel's device tree gone.
    bool fail(UsbIoFailure::Kind kind, std::string detail = {})
    {
        int configuration = 0;
        if (kind == UsbIoFailure::Kind::Failed
            && libusb_get_configuration(m_ftdi->usb_dev, &configuration) == LIBUSB_ERROR_NO_DEVICE)
            kind = UsbIoFailure::Kind::Gone;
        m_failure = {kind, std::move(detail)};
        return false;
    }

    ftdi_context *m_ftdi;
    const std::chrono::milliseconds m_answerLimit;
    libusb_transfer *m_write; // allocated once; null if libusb had no memory
    libusb_transfer *m_read;
    std::vector<uint8_t> m_readBuffer; // grows to the longest read, then stays
    // The burst under way, as the callbacks leave it.
    uint8_t *m_samples = nullptr;
    int m_wanted = 0;
    int m_sampled = 0;
    int m_written = 0;
    bool m_writeInFlight = false;
    bool m_readInFlight = false;
    bool m_stopping = false;
    bool m_stuck = false; // a cancelled transfer never came back
    libusb_transfer_status m_writeEnd = LIBUSB_TRANSFER_COMPLETED;
    libusb_transfer_status m_readEnd = LIBUSB_TRANSFER_COMPLETED;
    UsbIoFailure m_failure;
};

// libusb_open() fails alike for a device that left and one we may not open: the device node
// tells them apart.
UsbOpenError whyNotOpened(const UsbAdapterAddress &address)
{
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", address.bus, address.device);
    if (::access(node, R_OK | W_OK) == 0)
        return UsbOpenError::Other;
    if (errno == EACCES || errno == EPERM)
        return UsbOpenError::PermissionDenied;
    return errno == ENOENT ? UsbOpenError::Gone : UsbOpenError::Other;
}

class LibftdiDriver final : public UsbBitBangDriver
{
public:
    explicit LibftdiDriver(std::chrono::milliseconds answerLimit) : m_answerLimit(answerLimit) {}

    Opened open(const UsbAdapterAddress &address) override
    {
        Opened result;
        ftdi_context *ftdi = ftdi_new();
        if (!ftdi) {
            result.error = UsbOpenError::Other;
            result.detail = "libftdi could not start (libusb_init failed)";
            return result;
        }
        // A serial-port driver (ftdi_sio) is detached while we hold the channel and given the
        // device back when we close it.
        ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        // Control requests (the set-up, every BLINK read) give up after the answer limit as well,
        // not after libftdi's 5 s.
        ftdi->usb_read_timeout = ftdi->usb_write_timeout =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(UsbAnswerLimit).count());
        ftdi_set_interface(ftdi, ftdi_interface(INTERFACE_A + address.channel));
        const int code = ftdi_usb_open_bus_addr(ftdi, uint8_t(address.bus), uint8_t(address.device));
        if (code == 0) {
            result.io = std::make_unique<LibftdiIo>(ftdi, m_answerLimit);
            return result;
        }
        result.detail = ftdi_get_error_string(ftdi); // every failing step of the open sets them
        switch (code) {
        case -3: // device not found, or its configuration held by a driver
            result.error = result.detail == "device not found" ? UsbOpenError::Gone : UsbOpenError::Busy;
            break;
        case -4: // libusb_open() failed
            result.error = whyNotOpened(address);
            break;
        case -5: // unable to claim the interface
            result.error = UsbOpenError::Busy;
            break;
        case -8: // inappropriate permissions on the device
            result.error = UsbOpenError::PermissionDenied;
            break;
        default:
            result.error = UsbOpenError::Other;
            break;
        }
        ftdi_free(ftdi);
        return result;
    }

private:
    const std::chrono::milliseconds m_answerLimit;
};

} // namespace

UsbBitBangDriver &libftdiDriver()
{
    static LibftdiDriver driver(UsbAnswerLimit);
    return driver;
}

std::unique_ptr<UsbBitBangDriver> libftdiDriver(std::chrono::milliseconds answerLimit)
{
    return std::make_unique<LibftdiDriver>(answerLimit);
}
