// The few USB calls the bit-bang backend makes, behind an interface so tests can put a fake adapter there.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Which adapter channel to open: the device by its place on the bus, the channel 0 = A … 3 = D.
struct UsbAdapterAddress {
    int bus = 0;
    int device = 0;
    int channel = 0;
};

// Why an adapter could not be opened.
enum class UsbOpenError {
    None,
    Gone, // no such device on the bus any more
    PermissionDenied, // the device node may not be opened by this user
    Busy, // another program (or a driver that would not let go) holds the channel
    Other, // anything else; the detail says what
};

// How long a transfer may go unanswered before the adapter counts as lost. The longest burst is a
// few thousand bytes at about a microsecond each, so only an adapter that stopped answering takes it.
inline constexpr std::chrono::seconds UsbAnswerLimit{1};

// Why a call on an open channel failed.
struct UsbIoFailure {
    enum class Kind {
        None,
        NoAnswer, // a transfer went unanswered for UsbAnswerLimit and was cancelled
        Gone, // the adapter is no longer on the bus
        Failed, // anything else; the detail says what
    };
    Kind kind = Kind::None;
    // Failed: the library's words when the call that failed set them, else ours.
    std::string detail;
};

// One open adapter channel.
class UsbBitBangIo
{
public:
    virtual ~UsbBitBangIo() = default;
    // Synchronous bit-bang mode with `outputs` as the output pins (the rest inputs), paced by
    // `baudSetting` as the library takes it in bit-bang mode. False if the chip refuses.
    virtual bool startBitBang(uint8_t outputs, int baudSetting) = 0;
    // Puts `count` bytes on the pins in one USB write and collects the `count` pin samples the
    // chip returns for them into `samples`; returns once all are back. False on any failure.
    virtual bool transfer(const uint8_t *bytes, uint8_t *samples, int count) = 0;
    // The pins' levels now. False on failure.
    virtual bool readPins(uint8_t &pins) = 0;
    // Why the last call that failed did.
    virtual UsbIoFailure lastFailure() const = 0;
};

// Opens adapter channels.
class UsbBitBangDriver
{
public:
    struct Opened {
        std::unique_ptr<UsbBitBangIo> io; // set on success
        UsbOpenError error = UsbOpenError::None;
        std::string detail; // the library's words
    };
    virtual ~UsbBitBangDriver() = default;
    // Opens the channel; a serial-port driver holding it is detached for as long as it is open.
    virtual Opened open(const UsbAdapterAddress &address) = 0;
};

// The real adapters, through libftdi. The program's main passes it in; nothing defaults to it.
UsbBitBangDriver &libftdiDriver();
// The same with another time a bulk transfer may go unanswered than UsbAnswerLimit: for a test
// that has an adapter stop answering hundreds of times.
std::unique_ptr<UsbBitBangDriver> libftdiDriver(std::chrono::milliseconds answerLimit);
