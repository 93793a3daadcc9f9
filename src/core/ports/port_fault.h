// Why a port backend does not serve, as facts: the port layer decides with the kind; the words the user reads come from words/.
#pragma once

#include <cstdint>
#include <string>

// The kind of reason no real port serves an address. It lets the port layer decide whether the
// next backend in the list may try.
enum class PortFailure {
    None, // a real port serves the address
    NoPort, // this backend finds no port at that address
    NoDriver, // the port exists but the driver this backend needs is missing
    PermissionDenied, // the device exists but this user may not open it
    Busy, // another driver or program holds the port
    NotAPort, // the device found is not one this backend can drive
    Lost, // the port worked, then a write or read failed
    Other, // anything else; the problem and its facts say what
};

// Whether a later backend in the list may try an address after this failure. Only when the first
// found nothing to use: a port that exists but is held, forbidden or broken must not be reached
// another way behind its owner's back.
inline bool lettingOthersTry(PortFailure failure)
{
    return failure == PortFailure::NoPort || failure == PortFailure::NoDriver;
}

// Where in reaching a device a call failed, for the one errno mapping below.
enum class PortStep {
    Open, // opening the device (open(), a library's open)
    Claim, // taking the opened device for this program (exclusive use, line requests, a pin mode)
    Privilege, // asking the kernel for I/O port access: without it nothing is known of a port there
    Use, // a write or read on a device that served
};

// The one errno-to-failure mapping every backend shares.
PortFailure failureFromErrno(int error, PortStep step);
// What the system calls `error` (EIO when 0), as the middle of a sentence reads it: "no such
// device", "permission denied" (an initial that begins a word of capitals, "I/O", stays).
std::string errorWords(int error);

// What was found: one value per case the user is told about. The generic values suit any device;
// the others name what only one kind of hardware has.
enum class PortProblem {
    None,
    // The port layer.
    NothingServes, // no backend of this run serves the address
    UnknownBackend, // detail: the backend a choice names
    ServesOnlyWhenChosen, // device: what kind of device ("A USB adapter")
    // Any device.
    DeviceNotFound, // it is not there (unplugged, or never was)
    DeviceBusy, // holder: who has it, when known
    OpenFailed, // detail: the library's words
    CallFailed, // detail: the call that failed (may be empty); error
    DeviceLost, // detail: the library's words, else error
    DeviceUnplugged, // it left the bus while in use
    DeviceNoAnswer, // a transfer went unanswered for `count` seconds
    // Parallel ports (ppdev).
    NoParallelPortAt, // detail: the ports the kernel lists elsewhere ("parport1 at 0x278"), empty if none
    NoParallelPortDevice, // the device does not exist, or no port is behind it
    NoPpdevDevice, // the kernel lists the port, but there is no ppdev device for it
    SavedDeviceMissing, // a chosen device is not there; detail: the ports the kernel lists, empty if none
    ParallelPortPermission,
    ParallelPortHeld,
    NotAParallelPort,
    ParallelPortLost, // error
    // Direct port I/O.
    NoIoPrivilege, // error
    NoIoPortAccess, // the kernel offers no I/O port access at all (ENOSYS)
    NothingAnswers,
    NoIoPorts, // the processor has none
    // USB bit-bang adapters.
    NoBitBangMode,
    NoSuchChannel,
    BitBangRefused, // detail: the library's words
    AdapterPermission,
    // GPIO lines.
    NoSuchGpioChip,
    GpioPermission,
    NoSuchLine, // line, role, count: the lines the chip has
    LineChosenTwice, // line, role, otherRole
    LineInUse, // line, role, holder
    LineTaken, // the request found a line taken since the check
    LinesRefused, // error
    GpioLinesLost, // error
    // Choices and the saved choices.
    ChoiceOutOfShape, // detail: the value ("device", "settings") out of the shape the backend takes
    ChoiceIncomplete, // device: the backend's name; detail: the value that must name it ("settings")
    SavedChoiceUnreadable, // base; detail: the value ("backend", "device", "settings"); count: its length when too long
    SavedChoicesFileUnusable, // device: the file; detail: its kind (core/files) or the error; count: its size when too big
    HeldByOtherAddress, // holder: the address that holds it ("LPT1"); device; line: its lines ("17, 27"), count of them
    // The kernel's SPI and I²C buses (spidev, i2c-dev).
    NoSpiDevice, // the spidev device is not there
    NoI2cBus, // the i2c-dev device is not there
    BusPermission, // chipBus; detail: the node's owner, group and mode ("root:root 0600"), empty when not
    // known; holder: the group that may read and write it, when one other than root may
    BusSetupRefused, // detail: the setting refused ("SPI mode 0", "a 500 kHz clock"); error
    NoI2cWrites, // the adapter offers neither plain I²C nor SMBus byte-data writes
    BusTimedOut, // a transfer to chipAddress timed out (ETIMEDOUT) or found the bus held busy (EBUSY): error
    PcChipsetSmbus, // a caution, not a failure: device is a PC chipset's SMBus, the memory modules' bus
    // Told while the bus keeps serving (notices, not failures).
    ChipNoAnswer, // chipAddress; count: transactions unanswered; error
    ChipAddressBound, // chipAddress; holder: the kernel driver; count: transactions held back
    FramesNotSent, // count: frames the adapter cannot send as described (a read, or a shape SMBus lacks)
    NoSpiBusChosen, // KLD7140 writes reach the virtual chips only
    NoI2cBusChosen, // KLD7141 writes reach the virtual chips only
    NoBlinkLineChosen, // the BLINK read is the virtual chips'
    // (the last: the words' test goes through every value up to it)
};

// Which chip type's bus a fault or notice concerns, where a backend serves the two on buses of
// their own (the Linux buses): the KLD7140's SPI or the KLD7141's I²C.
enum class ChipBus { None, Spi, I2c };

// What the user can do about it, for the front ends to offer their actions.
enum class PortRemedy {
    None, // nothing here: the hardware cannot serve as chosen
    SystemSetup, // a step outside the bench (a module, a group, a udev rule), then try again
    Reconnect, // plug the device in, or wait until it is back, then try again
    FreeDevice, // close or free what holds the device or line, then try again
    ChooseOther, // choose other hardware or other settings
};

// A failure as facts. Holds no sentence: words/ composes what the user reads from it.
struct PortFault {
    PortFailure kind = PortFailure::None;
    PortProblem problem = PortProblem::None;
    PortRemedy remedy = PortRemedy::None;
    int32_t base = 0; // the I/O address it was to serve
    std::string device; // as the user knows it: "/dev/parport0", "USB adapter FT232H FT1ABC", "gpiochip0"
    int error = 0; // errno of the failing call, 0 when none
    std::string holder; // who holds the device or line, when the system names one
    std::string line; // the line concerned: "GPIO17 (line 17)", "line 60"
    std::string role; // what the line was chosen for: "D0 SPI_CLK"
    std::string otherRole; // the other role of a line chosen twice
    int count = 0; // how many: lines the chip has or are concerned, transactions unanswered or held back
    int chipAddress = -1; // a chip's 7-bit bus address (I²C), when one is concerned
    int32_t heldBy = 0; // the other address that holds the device or lines
    ChipBus chipBus = ChipBus::None; // the chip type whose bus it is, where that matters
    std::string detail; // the fact the problem names: a step, the library's words, a list

    bool failed() const { return kind != PortFailure::None; }
};

// A fault of `kind`: what was found and what the user can do, for `base`, on `device`; the other
// facts are set by the one who found it.
inline PortFault portFault(PortFailure kind, PortProblem problem, PortRemedy remedy, int32_t base = 0,
                           std::string device = {})
{
    PortFault fault;
    fault.kind = kind;
    fault.problem = problem;
    fault.remedy = remedy;
    fault.base = base;
    fault.device = std::move(device);
    return fault;
}

// The two I/O base addresses of the parallel ports a choice is made for: LPT1 and LPT2.
inline constexpr int32_t Lpt1Base = 0x378;
inline constexpr int32_t Lpt2Base = 0x278;

// "0x378": how addresses appear in device names and the words.
std::string portAddressText(int32_t base);
// "LPT1", "LPT2"; portAddressText for any other address.
std::string portAddressName(int32_t base);
