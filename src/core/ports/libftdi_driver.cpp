// The real USB bit-bang adapters through libftdi: open a channel, synchronous bit-bang, one write per burst.
#include "core/ports/usb_bitbang_io.h"

#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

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

class LibftdiIo final : public UsbBitBangIo
{
public:
    LibftdiIo(ftdi_context *ftdi, std::chrono::milliseconds answerLimit) : m_ftdi(ftdi), m_answerLimit(answerLimit) {}
    ~LibftdiIo() override
    {
        // The pins keep their last levels (chip select high): switching bit-bang mode off would hand
        // them back to their serial functions, and those would pull the I2C lines. Closing releases
        // the channel, and libusb gives a detached serial-port driver its device back.
        ftdi_usb_close(m_ftdi);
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
        // The read is submitted before the write: in synchronous mode the chip stops putting bytes on
        // the pins while its sample buffer is full, so the samples must flow back while the bytes go
        // in — one write call of the whole burst, with the read running beside it. libftdi sets no
        // error words for these transfers: the words are ours.
        const auto deadline = std::chrono::steady_clock::now() + m_answerLimit;
        ftdi_transfer_control *read = ftdi_read_data_submit(m_ftdi, samples, count);
        if (!read)
            return fail(UsbIoFailure::Kind::Failed, "a transfer could not be started");
        ftdi_transfer_control *write = ftdi_write_data_submit(m_ftdi, const_cast<uint8_t *>(bytes), count);
        const bool answered = write && wait(write, deadline) && wait(read, deadline);
        const Ended written = write ? end(write) : Ended{-1, LIBUSB_TRANSFER_ERROR};
        const Ended sampled = end(read);
        if (!write)
            return fail(UsbIoFailure::Kind::Failed, "a transfer could not be started");
        if (!answered)
            return fail(UsbIoFailure::Kind::NoAnswer);
        if (written.status == LIBUSB_TRANSFER_NO_DEVICE || sampled.status == LIBUSB_TRANSFER_NO_DEVICE)
            return fail(UsbIoFailure::Kind::Gone);
        if (written.bytes != count || sampled.bytes != count)
            return fail(UsbIoFailure::Kind::Failed,
                        transferEnd(written.bytes != count ? written.status : sampled.status));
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
    struct Ended {
        int bytes; // moved, or -1
        libusb_transfer_status status;
    };

    // Handles libusb's events until the transfer is complete or the deadline has passed:
    // libftdi's own wait resubmits a read that timed out and would wait without end for an
    // adapter that stopped sending samples. True if it completed.
    bool wait(ftdi_transfer_control *transfer, std::chrono::steady_clock::time_point deadline)
    {
        timeval step{0, 50000};
        while (!transfer->completed && std::chrono::steady_clock::now() < deadline) {
            const int result = libusb_handle_events_timeout_completed(m_ftdi->usb_ctx, &step, &transfer->completed);
            if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
                break;
        }
        return transfer->completed;
    }

    // Cancels the transfer if it has not completed, and lets it go.
    Ended end(ftdi_transfer_control *transfer)
    {
        if (!transfer->completed) {
            timeval step{0, 50000};
            ftdi_transfer_data_cancel(transfer, &step);
            return {-1, LIBUSB_TRANSFER_CANCELLED};
        }
        const libusb_transfer_status status =
            transfer->transfer ? transfer->transfer->status : LIBUSB_TRANSFER_COMPLETED;
        return {ftdi_transfer_data_done(transfer), status};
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
