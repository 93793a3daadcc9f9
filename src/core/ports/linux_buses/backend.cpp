// Linux buses: opening spidev and i2c-dev, each bus on its own, one SPI message per chain frame, one I²C transfer per transaction asked of the kernel address by address, unanswered and held addresses told once, and the factory.
#include "core/ports/linux_buses/backend.h"

#include "core/ports/gpio/lines.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace
{
// Serves an SPI and an I²C device node as one port, where each bus may fail without taking the
// other down. The factory turns settings text into a backend; open() opens the chosen buses and
// the BLINK line, and sendFrames() passes each frame to its bus. A failing bus goes through
// busFailed(), which closes it and keeps its fault; when no chosen bus is left, `m_lost` is set
// and ends all sending. Chips that do not answer or are held by a driver are counted in the shared
// LinuxBusRecord, from which notices() tells them.
PortFault busFault(PortFailure kind, PortProblem problem, PortRemedy remedy, int32_t base, const std::string &device,
                   int error = 0, ChipBus chipBus = ChipBus::None)
{
    PortFault fault = portFault(kind, problem, remedy, base, device);
    fault.error = error;
    fault.chipBus = chipBus;
    return fault;
}

// The device refused a setting the bench needs (`what`: "SPI mode 0").
PortFault setupFailure(int32_t base, const std::string &device, int error, std::string what, ChipBus chipBus)
{
    PortFault fault = busFault(failureFromErrno(error, PortStep::Claim), PortProblem::BusSetupRefused,
                               PortRemedy::ChooseOther, base, device, error, chipBus);
    fault.detail = std::move(what);
    return fault;
}

// "root:i2c 0660", as `ls -l` names a node's owner, group and mode.
std::string nodeText(const DeviceNode &node)
{
    char mode[8];
    // The mask drops the file type bits and keeps at most four octal digits: a character device's
    // 020660 becomes "0660". Four digits and the end mark fit the buffer.
    std::snprintf(mode, sizeof mode, "%04o", node.mode & 07777);
    return node.owner + ":" + node.group + " " + mode;
}

// The errors an adapter reports for a transaction no chip acknowledged: its address (ENXIO), a
// byte after it (EREMOTEIO), or either, for adapters that do not tell them apart (EIO).
bool noAnswer(int error) { return error == ENXIO || error == EREMOTEIO || error == EIO; }

// A transfer that took longer than the adapter allows (ETIMEDOUT), or a bus it found busy for
// longer than allowed (EBUSY): a line held low, a chip stretching the clock.
bool stuck(int error) { return error == ETIMEDOUT || error == EBUSY; }

std::string deviceOrNone(const std::string &device) { return device.empty() ? "none" : device; }
} // namespace

// Merges repeats into one entry per problem, device and address. The error number is not part of
// that key: ENXIO followed by EREMOTEIO from the same address gives one entry with a count of 2
// that still shows ENXIO. A known holder is not overwritten by an empty one.
void LinuxBusRecord::note(PortProblem problem, const std::string &device, int address, int error,
                          const std::string &holder)
{
    for (Told &told : m_told)
        if (told.problem == problem && told.address == address && told.device == device) {
            ++told.count;
            told.standing = true;
            if (!holder.empty())
                told.holder = holder;
            return;
        }
    m_told.push_back({problem, device, address, error, holder, 1, true});
}

// One acknowledged transaction takes down whatever stands for this address. The entry itself
// stays, so if the chip falls silent again its count goes on from where it was.
void LinuxBusRecord::answered(const std::string &bus, uint8_t address)
{
    for (Told &told : m_told)
        if (told.standing && told.address == address && told.device == bus)
            told.standing = false;
}

// A freshly opened bus starts with nothing standing, because what was seen before may no longer
// hold; the counts are kept.
void LinuxBusRecord::reopened(const std::string &bus)
{
    for (Told &told : m_told)
        if (told.device == bus)
            told.standing = false;
}

std::vector<PortFault> LinuxBusRecord::notices(const std::string &device) const
{
    std::vector<PortFault> list;
    for (const Told &told : m_told) {
        if (told.device != device || !told.standing)
            continue;
        PortFault fault =
            busFault(PortFailure::None, told.problem, PortRemedy::None, 0, told.device, told.error, ChipBus::I2c);
        fault.chipAddress = told.address;
        fault.holder = told.holder;
        // The count is wider than the fault's int, so it is capped before the cast instead of
        // wrapping to a negative number.
        fault.count = int(std::min<uint64_t>(told.count, INT_MAX));
        list.push_back(std::move(fault));
    }
    return list;
}

LinuxBusBackend::LinuxBusBackend(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls,
                                 const LinuxBusTrees &trees, std::shared_ptr<LinuxBusRecord> record)
    : m_settings(settings), m_base(base), m_calls(calls), m_trees(trees), m_record(std::move(record))
{
}

// busFailed() sets a closed descriptor to -1, so a bus that failed earlier is not closed a second
// time here.
LinuxBusBackend::~LinuxBusBackend()
{
    for (Bus *bus : {&m_spi, &m_i2c})
        if (bus->fd >= 0)
            m_calls.close(bus->fd);
}

// The buses are opened first, and a failure there is only noted on its bus. Whether the backend
// serves at all is decided after both were tried. An early return destroys the backend, whose
// destructor closes what was opened.
PortProbe LinuxBusBackend::open(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls,
                                const GpioSystem &gpio, const LinuxBusTrees &trees,
                                std::shared_ptr<LinuxBusRecord> record)
{
    std::unique_ptr<LinuxBusBackend> backend(new LinuxBusBackend(settings, base, calls, trees, record));
    LinuxBusBackend &b = *backend;
    if (!settings.spi.empty())
        if (PortFault fault = b.openSpi(); fault.failed())
            b.busFailed(b.m_spi, std::move(fault));
    if (!settings.i2c.empty())
        if (PortFault fault = b.openI2c(); fault.failed())
            b.busFailed(b.m_i2c, std::move(fault));
    // Served while a bus chosen serves; with none chosen, the BLINK line alone serves.
    const bool spiServes = !settings.spi.empty() && !b.m_spi.fault.failed();
    const bool i2cServes = !settings.i2c.empty() && !b.m_i2c.fault.failed();
    // With SPI refused and I²C open the backend serves on I²C alone. With SPI refused and no I²C
    // chosen it fails. When both were refused, the SPI fault is the one told.
    if (b.partlyFailed() && !spiServes && !i2cServes)
        return PortProbe::failed(b.m_spi.fault.failed() ? b.m_spi.fault : b.m_i2c.fault);
    // A chosen BLINK line that cannot be had fails the whole open, unlike a single bus.
    if (settings.hasBlinkLine()) {
        PortFault fault;
        b.m_blink = openGpioInput(gpio, settings.blinkChip, settings.blinkLine, Consumer, fault);
        if (!b.m_blink) {
            // openGpioInput() knows nothing of the port base, so it is filled in here.
            fault.base = base;
            return PortProbe::failed(fault);
        }
        b.m_blinkName = b.m_blink->name() + " line " + std::to_string(settings.blinkLine);
    }
    return PortProbe::served(std::move(backend));
}

// Puts a bus out of use for the rest of this backend's life: with the descriptor at -1,
// sendFrames() skips it and healthy() no longer counts it. It is reached both from open() and,
// through lose(), while sending.
void LinuxBusBackend::busFailed(Bus &bus, PortFault fault)
{
    if (bus.fd >= 0)
        m_calls.close(bus.fd);
    bus.fd = -1;
    bus.fault = std::move(fault);
    ++m_busFailures;
}

// `missing` is the problem told when there is no such device, the one case worded differently for
// SPI and I²C. The error comes in as an argument, so the calls made here cannot disturb errno.
PortFault LinuxBusBackend::openFailure(const std::string &device, int error, PortProblem missing, ChipBus chipBus)
{
    switch (const PortFailure kind = failureFromErrno(error, PortStep::Open)) {
    case PortFailure::NoPort:
        return busFault(kind, missing, PortRemedy::SystemSetup, m_base, device, error, chipBus);
    case PortFailure::PermissionDenied: {
        // Who may open it decides what to do: a group of its own to join, or a rule to install.
        PortFault fault =
            busFault(kind, PortProblem::BusPermission, PortRemedy::SystemSetup, m_base, device, error, chipBus);
        if (const DeviceNode node = m_calls.node(device.c_str()); node.known) {
            fault.detail = nodeText(node);
            // 060 is read and write for the group, and both are needed: 0660 passes, 0640 leaves
            // only 040 and does not. The root group is left out, so `holder` names only a group
            // that a user could reasonably join.
            if ((node.mode & 060) == 060 && node.group != "root" && node.group != "0")
                fault.holder = node.group;
        }
        return fault;
    }
    case PortFailure::Busy:
        return busFault(kind, PortProblem::DeviceBusy, PortRemedy::FreeDevice, m_base, device, error, chipBus);
    default: {
        PortFault fault = busFault(kind, PortProblem::CallFailed, PortRemedy::None, m_base, device, error, chipBus);
        fault.detail = "open";
        return fault;
    }
    }
}

// A refused setting returns with the descriptor still open; open() hands the fault to busFailed(),
// which closes it. Another caller would have to do the same.
PortFault LinuxBusBackend::openSpi()
{
    const std::string &device = m_settings.spi;
    m_spi.fd = m_calls.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (m_spi.fd < 0)
        return openFailure(device, errno, PortProblem::NoSpiDevice, ChipBus::Spi);
    // Mode 0 (clock idle low, data taken on the rising edge; the mode byte also clears
    // least-significant-bit first and chip select active high), 8 bits a word, the clock.
    uint8_t mode = SPI_MODE_0;
    uint8_t bits = 8;
    uint32_t speed = m_settings.clockHz;
    struct Setting {
        unsigned long request;
        void *value;
        std::string what;
    };
    // The settings go out in this order and the first refusal ends the loop, so the fault names
    // the very setting that was refused.
    for (const Setting &s :
         {Setting{SPI_IOC_WR_MODE, &mode, "SPI mode 0"}, Setting{SPI_IOC_WR_BITS_PER_WORD, &bits, "8 bits per word"},
          Setting{SPI_IOC_WR_MAX_SPEED_HZ, &speed, "a clock of " + clockText(speed)}})
        if (m_calls.ioctl(m_spi.fd, s.request, s.value) < 0)
            return setupFailure(m_base, device, errno, s.what, ChipBus::Spi);
    return {};
}

PortFault LinuxBusBackend::openI2c()
{
    const std::string &device = m_settings.i2c;
    m_i2c.fd = m_calls.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (m_i2c.fd < 0)
        return openFailure(device, errno, PortProblem::NoI2cBus, ChipBus::I2c);
    unsigned long functions = 0;
    if (m_calls.ioctl(m_i2c.fd, I2C_FUNCS, &functions) < 0)
        return setupFailure(m_base, device, errno, "the question what the adapter can do (I2C_FUNCS)", ChipBus::I2c);
    // Plain I²C sends any transaction; an SMBus-only adapter (many USB bridges) the bench's own,
    // register and data, as "write byte data": the same bytes on the wire.
    m_plainI2c = functions & I2C_FUNC_I2C;
    // An adapter that offers neither way of writing cannot serve the bench. No call has failed at
    // this point, so the fault carries 0 as its error.
    if (!m_plainI2c && !(functions & I2C_FUNC_SMBUS_WRITE_BYTE_DATA))
        return busFault(PortFailure::NotAPort, PortProblem::NoI2cWrites, PortRemedy::ChooseOther, m_base, device, 0,
                        ChipBus::I2c);
    // Earlier notices are cleared only once the bus has proved usable; a failed attempt leaves
    // them as they were.
    m_record->reopened(device);
    return {};
}

// True with no bus chosen, since the BLINK line may serve alone. Otherwise one open bus is enough:
// SPI lost and I²C open is still healthy, both lost is not.
bool LinuxBusBackend::healthy() const
{
    if (m_lost.failed())
        return false;
    const bool spiChosen = !m_settings.spi.empty(), i2cChosen = !m_settings.i2c.empty();
    return (!spiChosen && !i2cChosen) || (spiChosen && m_spi.fd >= 0) || (i2cChosen && m_i2c.fd >= 0);
}

// Frames go out in the order given. One for a bus that is not open is dropped without an error,
// and the check inside the loop stops the rest of the batch once a frame has cost the last bus.
void LinuxBusBackend::sendFrames(std::span<const BusFrame> frames)
{
    for (const BusFrame &frame : frames) {
        if (m_lost.failed())
            return;
        if (frame.kind == BusFrame::Kind::Spi) {
            if (m_spi.fd >= 0)
                sendSpi(frame);
        } else if (m_i2c.fd >= 0) {
            sendI2c(frame);
        }
    }
}

void LinuxBusBackend::sendSpi(const BusFrame &frame)
{
    // One message, one transfer: chip select stays low for the whole frame.
    spi_ioc_transfer transfer{};
    // The kernel takes the buffer's address as an integer. The receive buffer stays zero from the
    // initialisation, so what comes back during the frame is discarded.
    transfer.tx_buf = reinterpret_cast<uintptr_t>(frame.bytes.data());
    transfer.len = frame.size;
    transfer.speed_hz = m_settings.clockHz;
    transfer.bits_per_word = 8;
    if (m_calls.ioctl(m_spi.fd, SPI_IOC_MESSAGE(1), &transfer) < 0)
        lose(m_spi, m_settings.spi, ChipBus::Spi, errno);
}

void LinuxBusBackend::sendI2c(const BusFrame &frame)
{
    // Reads are not sent at all, and an SMBus-only adapter can carry just a register and one data
    // byte. Other frames are recorded as not sent, and the bus stays in use.
    if (frame.read || (!m_plainI2c && frame.size != 2)) {
        m_record->notSent(m_settings.i2c);
        return;
    }
    // The kernel is asked for the address before every transaction: I2C_SLAVE refuses an address
    // a kernel driver holds (EBUSY), whenever that driver was bound, and I2C_RDWR alone would
    // reach it behind the driver's back.
    if (m_calls.ioctl(m_i2c.fd, I2C_SLAVE, reinterpret_cast<void *>(uintptr_t(frame.address))) < 0) {
        // EBUSY at this call concerns one address only, so the frame is held back and the bus goes
        // on. Another error means the bus itself no longer works.
        if (errno == EBUSY) {
            const std::string driver = boundDrivers(m_trees, m_settings.i2c)[frame.address];
            m_record->heldBack(m_settings.i2c, frame.address, driver);
        } else {
            lose(m_i2c, m_settings.i2c, ChipBus::I2c, errno, frame.address);
        }
        return;
    }
    int result;
    if (m_plainI2c) {
        // The flags stay zero, which makes this a write to a 7-bit address. The cast is needed
        // because the kernel's structure has one buffer pointer for both directions; a write only
        // reads from it.
        i2c_msg message{};
        message.addr = frame.address;
        message.len = frame.size;
        message.buf = const_cast<uint8_t *>(frame.bytes.data());
        i2c_rdwr_ioctl_data transfer{&message, 1};
        result = m_calls.ioctl(m_i2c.fd, I2C_RDWR, &transfer);
    } else {
        i2c_smbus_data data{};
        data.byte = frame.bytes[1];
        // The first byte travels as the SMBus command and the second as its data: a frame of 05 A0
        // writes A0 to register 05.
        i2c_smbus_ioctl_data transfer{I2C_SMBUS_WRITE, frame.bytes[0], I2C_SMBUS_BYTE_DATA, &data};
        result = m_calls.ioctl(m_i2c.fd, I2C_SMBUS, &transfer);
    }
    if (result < 0)
        transferFailed(frame, errno);
    else
        m_record->answered(m_settings.i2c, frame.address);
}

// EBUSY is judged differently here than for I2C_SLAVE: from the transfer it means a bus that
// stayed busy, so it goes to lose() and not to the held addresses.
void LinuxBusBackend::transferFailed(const BusFrame &frame, int error)
{
    // A chip that does not answer leaves the bus in use; a bus that fails otherwise (ENODEV: a USB
    // bridge unplugged; a transfer that timed out) is lost.
    if (noAnswer(error))
        m_record->unanswered(m_settings.i2c, frame.address, error);
    else
        lose(m_i2c, m_settings.i2c, ChipBus::I2c, error, frame.address);
}

void LinuxBusBackend::lose(Bus &bus, const std::string &device, ChipBus chipBus, int error, int chipAddress)
{
    error = error ? error : EIO;
    // Only on I²C does a timeout or a busy bus point to a line held low, so SPI errors are told as
    // a lost device whatever their number.
    PortFault fault = chipBus == ChipBus::I2c && stuck(error)
                          ? busFault(PortFailure::Lost, PortProblem::BusTimedOut, PortRemedy::Reconnect, m_base, device,
                                     error, chipBus)
                          : busFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, m_base, device,
                                     error, chipBus);
    fault.chipAddress = chipAddress;
    // This comes before the test below, because healthy() looks at the descriptor that busFailed()
    // sets to -1. The fault is passed as a copy, as it may still be moved into `m_lost`.
    busFailed(bus, fault);
    // The other bus serves on; with it gone too (or none other chosen), the whole backend is lost.
    if (!healthy())
        m_lost = std::move(fault);
}

bool LinuxBusBackend::readBlinkLine()
{
    if (!m_blink || !healthy())
        return true; // not read: the port layer reads the virtual chips' BLINK, or replaces this backend
    const int level = m_blink->readInput();
    // A failed BLINK read loses the whole backend, even with the buses still open: sendFrames()
    // stops at `m_lost` as well.
    if (level < 0) {
        m_lost = busFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, m_base, m_blink->name(),
                          -level);
        return true;
    }
    return level != 0;
}

PortFault LinuxBusBackend::failure() const
{
    return m_lost.failed()
               ? m_lost
               : busFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, m_base, {}, EIO);
}

// A bus without a device reads "none", so a choice of nothing gives "Linux buses: SPI none, I²C
// none, BLINK none".
std::string LinuxBusBackend::describe() const
{
    std::string text = "Linux buses: SPI " + deviceOrNone(m_settings.spi);
    if (!m_settings.spi.empty())
        text += m_spi.fault.failed()
                    ? " (not serving)"
                    : " at " + clockText(m_settings.clockHz) + " (or the controller's nearest clock below)";
    text += ", I²C " + deviceOrNone(m_settings.i2c);
    if (m_i2c.fault.failed())
        text += " (not serving)";
    else if (m_i2c.fd >= 0 && !m_plainI2c)
        text += " (SMBus)";
    return text + ", BLINK " + (m_blink ? m_blinkName : std::string("none"));
}

std::vector<PortFault> LinuxBusBackend::notices() const
{
    std::vector<PortFault> list;
    // A bus that does not serve first: its chip type's writes reach the virtual chips only.
    for (const Bus *bus : {&m_spi, &m_i2c})
        if (bus->fault.failed())
            list.push_back(bus->fault);
    // The notices about single chips are told only while their bus serves; once it has failed, its
    // own fault above covers them.
    if (!m_settings.i2c.empty() && !m_i2c.fault.failed()) {
        const std::vector<PortFault> chips = m_record->notices(m_settings.i2c);
        list.insert(list.end(), chips.begin(), chips.end());
    }
    // Adds a notice for a part that was not chosen. These carry PortFailure::None, since leaving a
    // bus or BLINK out is allowed.
    const auto standing = [&](bool applies, PortProblem problem, ChipBus chipBus) {
        if (applies)
            list.push_back(busFault(PortFailure::None, problem, PortRemedy::ChooseOther, m_base, {}, 0, chipBus));
    };
    standing(m_settings.spi.empty(), PortProblem::NoSpiBusChosen, ChipBus::Spi);
    standing(m_settings.i2c.empty(), PortProblem::NoI2cBusChosen, ChipBus::I2c);
    standing(!m_blink, PortProblem::NoBlinkLineChosen, ChipBus::None);
    // The record builds its notices with base 0, as it serves no particular port, so the base is
    // set on the finished list.
    for (PortFault &fault : list)
        fault.base = m_base;
    return list;
}

PortFault LinuxBusFactory::incomplete(int32_t base) const
{
    PortFault fault =
        portFault(PortFailure::Other, PortProblem::ChoiceIncomplete, PortRemedy::ChooseOther, base, "Linux buses");
    fault.detail = "settings";
    return fault;
}

// Opens nothing and fails each time: a base does not say which buses to use, so there is nothing
// to try without settings.
PortProbe LinuxBusFactory::probe(int32_t base) { return PortProbe::failed(incomplete(base)); }

// Gives one entry for the whole machine, with the devices found listed in its detail, such as "SPI
// none found; I²C /dev/i2c-1".
std::vector<PortCandidate> LinuxBusFactory::candidates(int32_t) const
{
    const auto names = [](const std::vector<LinuxBusDevice> &devices) {
        std::string text;
        for (const LinuxBusDevice &d : devices)
            text += (text.empty() ? "" : ", ") + d.path;
        return text.empty() ? std::string("none found") : text;
    };
    return {{Device, "Linux buses", "SPI " + names(spiDevices()) + "; I²C " + names(i2cBuses()), {}}};
}

// Gives one ready choice per device found, SPI first. Each sets a single bus and leaves the other
// at its default.
std::vector<PortCandidate> LinuxBusFactory::namedChoices(int32_t) const
{
    std::vector<PortCandidate> list;
    const auto add = [&](const LinuxBusDevice &device, bool spi) {
        LinuxBusSettings settings;
        (spi ? settings.spi : settings.i2c) = device.path;
        PortCandidate choice{Device,
                             spi ? "Linux buses: KLD7140 on SPI" : "Linux buses: KLD7141 on I²C",
                             linuxBusDeviceText(device),
                             {}};
        choice.settings = settings.toString();
        choice.caution = pcSmbusCaution(device);
        list.push_back(std::move(choice));
    };
    for (const LinuxBusDevice &spi : spiDevices())
        add(spi, true);
    for (const LinuxBusDevice &i2c : i2cBuses())
        add(i2c, false);
    return list;
}

std::optional<LinuxBusSettings> LinuxBusFactory::settingsOf(const std::string &settings) const
{
    return LinuxBusSettings::fromString(settings);
}

// The order decides which fault is told. Empty settings count as an incomplete choice even when
// the device is empty too; an empty device is told as out of shape only when there are settings
// beside it.
PortFault LinuxBusFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    if (device != Device && !device.empty())
        return choiceOutOfShape("device", base);
    if (settings.empty())
        return incomplete(base);
    if (device.empty() || !LinuxBusSettings::fromString(settings))
        return choiceOutOfShape(device.empty() ? "device" : "settings", base);
    return {};
}

PortProbe LinuxBusFactory::open(const std::string &device, const std::string &settings, int32_t base)
{
    const std::optional<LinuxBusSettings> chosen = device == Device ? settingsOf(settings) : std::nullopt;
    // checkChoice() applies the same tests again to name the reason, so the two have to change
    // together: a choice refused here but accepted there would fail without a fault.
    if (!chosen)
        return PortProbe::failed(checkChoice(device, settings, base));
    // Each backend gets the same record, so the counts for silent chips outlive a reopening.
    return LinuxBusBackend::open(*chosen, base, m_calls, m_gpio, m_trees, m_record);
}

// Unreadable settings claim nothing. A bus is claimed as a whole device, with an empty second
// part, while BLINK claims one line of its chip, such as "/dev/gpiochip0" with "25".
std::vector<PortClaim> LinuxBusFactory::claims(const std::string &device, const std::string &settings) const
{
    std::vector<PortClaim> held;
    const std::optional<LinuxBusSettings> chosen = device == Device ? settingsOf(settings) : std::nullopt;
    if (!chosen)
        return held;
    for (const std::string *bus : {&chosen->spi, &chosen->i2c})
        if (!bus->empty())
            held.push_back({*bus, {}});
    if (chosen->hasBlinkLine())
        held.push_back({chosen->blinkChip, std::to_string(chosen->blinkLine)});
    return held;
}

std::string LinuxBusFactory::deviceLabel(const std::string &, const std::string &) const { return "Linux buses"; }

LinuxBusSettings LinuxBusFactory::defaultSettings() const
{
    LinuxBusSettings settings;
    if (const std::vector<LinuxBusDevice> spi = spiDevices(); !spi.empty())
        settings.spi = spi.front().path;
    // Takes the first bus not marked as a PC's own SMBus. When there are only marked ones, I²C is
    // left at its default and has to be chosen by hand.
    for (const LinuxBusDevice &i2c : i2cBuses())
        if (!i2c.pcSmbus) {
            settings.i2c = i2c.path;
            break;
        }
    return settings;
}

PortFault pcSmbusCaution(const LinuxBusDevice &bus)
{
    return bus.pcSmbus ? portFault(PortFailure::None, PortProblem::PcChipsetSmbus, PortRemedy::ChooseOther, 0, bus.path)
                       : PortFault{};
}
