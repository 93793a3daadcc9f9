// Linux buses: opening spidev and i2c-dev, one SPI message per chain frame, one I²C transfer per transaction, unanswered and held addresses told once, and the factory.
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
PortFault busFault(PortFailure kind, PortProblem problem, PortRemedy remedy, int32_t base, const std::string &device,
                   int error = 0)
{
    PortFault fault = portFault(kind, problem, remedy, base, device);
    fault.error = error;
    return fault;
}

// Opening `device` failed with `error`; `missing` is what to tell when it is not there.
PortFault openFailure(int32_t base, const std::string &device, int error, PortProblem missing)
{
    switch (const PortFailure kind = failureFromErrno(error, PortStep::Open)) {
    case PortFailure::NoPort:
        return busFault(kind, missing, PortRemedy::SystemSetup, base, device, error);
    case PortFailure::PermissionDenied:
        return busFault(kind, PortProblem::BusPermission, PortRemedy::SystemSetup, base, device, error);
    case PortFailure::Busy:
        return busFault(kind, PortProblem::DeviceBusy, PortRemedy::FreeDevice, base, device, error);
    default: {
        PortFault fault = busFault(kind, PortProblem::CallFailed, PortRemedy::None, base, device, error);
        fault.detail = "open";
        return fault;
    }
    }
}

// The device refused a setting the bench needs (`what`: "SPI mode 0").
PortFault setupFailure(int32_t base, const std::string &device, int error, std::string what)
{
    PortFault fault = busFault(failureFromErrno(error, PortStep::Claim), PortProblem::BusSetupRefused,
                               PortRemedy::ChooseOther, base, device, error);
    fault.detail = std::move(what);
    return fault;
}

// The errors an adapter reports for a transaction no chip acknowledged: its address (ENXIO), a
// byte after it (EREMOTEIO), or either, for adapters that do not tell them apart (EIO).
bool noAnswer(int error) { return error == ENXIO || error == EREMOTEIO || error == EIO; }

std::string deviceOrNone(const std::string &device) { return device.empty() ? "none" : device; }
} // namespace

void LinuxBusRecord::note(PortProblem problem, const std::string &device, int address, int error,
                          const std::string &holder)
{
    for (Told &told : m_told)
        if (told.problem == problem && told.address == address && told.device == device) {
            ++told.count;
            return;
        }
    m_told.push_back({problem, device, address, error, holder, 1});
}

std::vector<PortFault> LinuxBusRecord::notices(const std::string &device) const
{
    std::vector<PortFault> list;
    for (const Told &told : m_told) {
        if (told.device != device)
            continue;
        PortFault fault = busFault(PortFailure::None, told.problem, PortRemedy::None, 0, told.device, told.error);
        fault.chipAddress = told.address;
        fault.holder = told.holder;
        fault.count = int(std::min<uint64_t>(told.count, INT_MAX));
        list.push_back(std::move(fault));
    }
    return list;
}

LinuxBusBackend::LinuxBusBackend(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls,
                                 std::shared_ptr<LinuxBusRecord> record)
    : m_settings(settings), m_base(base), m_calls(calls), m_record(std::move(record))
{
}

LinuxBusBackend::~LinuxBusBackend()
{
    for (int *fd : {&m_spiFd, &m_i2cFd})
        if (*fd >= 0)
            m_calls.close(*fd);
}

PortProbe LinuxBusBackend::open(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls,
                                const GpioSystem &gpio, const LinuxBusTrees &trees,
                                std::shared_ptr<LinuxBusRecord> record)
{
    std::unique_ptr<LinuxBusBackend> backend(new LinuxBusBackend(settings, base, calls, record));
    if (!settings.spi.empty())
        if (PortFault fault = backend->openSpi(); fault.failed())
            return PortProbe::failed(fault);
    if (!settings.i2c.empty())
        if (PortFault fault = backend->openI2c(trees); fault.failed())
            return PortProbe::failed(fault);
    if (settings.hasBlinkLine()) {
        PortFault fault;
        backend->m_blink = openGpioInput(gpio, settings.blinkChip, settings.blinkLine, Consumer, fault);
        if (!backend->m_blink) {
            fault.base = base;
            return PortProbe::failed(fault);
        }
        backend->m_blinkName = backend->m_blink->name() + " line " + std::to_string(settings.blinkLine);
    }
    return PortProbe::served(std::move(backend));
}

PortFault LinuxBusBackend::openSpi()
{
    const std::string &device = m_settings.spi;
    m_spiFd = m_calls.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (m_spiFd < 0)
        return openFailure(m_base, device, errno, PortProblem::NoSpiDevice);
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
    for (const Setting &s :
         {Setting{SPI_IOC_WR_MODE, &mode, "SPI mode 0"}, Setting{SPI_IOC_WR_BITS_PER_WORD, &bits, "8 bits per word"},
          Setting{SPI_IOC_WR_MAX_SPEED_HZ, &speed, "a clock of " + clockText(speed)}})
        if (m_calls.ioctl(m_spiFd, s.request, s.value) < 0)
            return setupFailure(m_base, device, errno, s.what);
    return {};
}

PortFault LinuxBusBackend::openI2c(const LinuxBusTrees &trees)
{
    const std::string &device = m_settings.i2c;
    m_i2cFd = m_calls.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (m_i2cFd < 0)
        return openFailure(m_base, device, errno, PortProblem::NoI2cBus);
    unsigned long functions = 0;
    if (m_calls.ioctl(m_i2cFd, I2C_FUNCS, &functions) < 0)
        return setupFailure(m_base, device, errno, "the question what the adapter can do (I2C_FUNCS)");
    // Plain I²C sends any transaction; an SMBus-only adapter (many USB bridges) the bench's own,
    // register and data, as "write byte data": the same bytes on the wire.
    m_plainI2c = functions & I2C_FUNC_I2C;
    if (!m_plainI2c && !(functions & I2C_FUNC_SMBUS_WRITE_BYTE_DATA))
        return busFault(PortFailure::NotAPort, PortProblem::NoI2cWrites, PortRemedy::ChooseOther, m_base, device);
    m_bound = boundDrivers(trees, device);
    return {};
}

void LinuxBusBackend::sendFrames(std::span<const BusFrame> frames)
{
    for (const BusFrame &frame : frames) {
        if (m_lostError)
            return;
        if (frame.kind == BusFrame::Kind::Spi) {
            if (m_spiFd >= 0)
                sendSpi(frame);
        } else if (m_i2cFd >= 0) {
            sendI2c(frame);
        }
    }
}

void LinuxBusBackend::sendSpi(const BusFrame &frame)
{
    // One message, one transfer: chip select stays low for the whole frame.
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(frame.bytes.data());
    transfer.len = frame.size;
    transfer.speed_hz = m_settings.clockHz;
    transfer.bits_per_word = 8;
    if (m_calls.ioctl(m_spiFd, SPI_IOC_MESSAGE(1), &transfer) < 0)
        lose(m_settings.spi, errno);
}

void LinuxBusBackend::sendI2c(const BusFrame &frame)
{
    if (frame.read || (!m_plainI2c && frame.size != 2)) {
        m_record->notSent(m_settings.i2c);
        return;
    }
    // A kernel driver's address is told, never forced: I2C_RDWR would reach it behind the
    // driver's back.
    if (const std::string &driver = m_bound[frame.address]; !driver.empty()) {
        m_record->heldBack(m_settings.i2c, frame.address, driver);
        return;
    }
    if (m_plainI2c) {
        i2c_msg message{};
        message.addr = frame.address;
        message.len = frame.size;
        message.buf = const_cast<uint8_t *>(frame.bytes.data());
        i2c_rdwr_ioctl_data transfer{&message, 1};
        if (m_calls.ioctl(m_i2cFd, I2C_RDWR, &transfer) < 0)
            transferFailed(frame, errno);
        return;
    }
    if (m_smbusAddress != frame.address) {
        // I2C_SLAVE takes the address as its argument's value.
        if (m_calls.ioctl(m_i2cFd, I2C_SLAVE, reinterpret_cast<void *>(uintptr_t(frame.address))) < 0) {
            if (errno == EBUSY) // a driver bound since the bus was opened
                m_record->heldBack(m_settings.i2c, frame.address, {});
            else
                lose(m_settings.i2c, errno);
            return;
        }
        m_smbusAddress = frame.address;
    }
    i2c_smbus_data data{};
    data.byte = frame.bytes[1];
    i2c_smbus_ioctl_data transfer{I2C_SMBUS_WRITE, frame.bytes[0], I2C_SMBUS_BYTE_DATA, &data};
    if (m_calls.ioctl(m_i2cFd, I2C_SMBUS, &transfer) < 0)
        transferFailed(frame, errno);
}

void LinuxBusBackend::transferFailed(const BusFrame &frame, int error)
{
    // A chip that does not answer leaves the bus in use; a bus that fails otherwise (ENODEV: a USB
    // bridge unplugged) is lost.
    if (noAnswer(error))
        m_record->unanswered(m_settings.i2c, frame.address, error);
    else
        lose(m_settings.i2c, error);
}

void LinuxBusBackend::lose(const std::string &device, int error)
{
    m_lostDevice = device;
    m_lostError = error ? error : EIO;
}

bool LinuxBusBackend::readBlinkLine()
{
    if (!m_blink || m_lostError)
        return true; // not read: the port layer reads the virtual chips' BLINK, or replaces this backend
    const int level = m_blink->readInput();
    if (level < 0) {
        lose(m_blink->name(), -level);
        return true;
    }
    return level != 0;
}

PortFault LinuxBusBackend::failure() const
{
    return busFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, m_base, m_lostDevice,
                    m_lostError ? m_lostError : EIO);
}

std::string LinuxBusBackend::describe() const
{
    std::string text = "Linux buses: SPI " + deviceOrNone(m_settings.spi);
    if (!m_settings.spi.empty())
        text += " at " + clockText(m_settings.clockHz);
    text += ", I²C " + deviceOrNone(m_settings.i2c);
    if (m_i2cFd >= 0 && !m_plainI2c)
        text += " (SMBus)";
    return text + ", BLINK " + (m_blink ? m_blinkName : std::string("none"));
}

std::vector<PortFault> LinuxBusBackend::notices() const
{
    std::vector<PortFault> list;
    if (!m_settings.i2c.empty())
        list = m_record->notices(m_settings.i2c);
    const auto standing = [&](bool applies, PortProblem problem) {
        if (applies)
            list.push_back(busFault(PortFailure::None, problem, PortRemedy::ChooseOther, m_base, {}));
    };
    standing(m_settings.spi.empty(), PortProblem::NoSpiBusChosen);
    standing(m_settings.i2c.empty(), PortProblem::NoI2cBusChosen);
    standing(!m_blink, PortProblem::NoBlinkLineChosen);
    for (PortFault &fault : list)
        fault.base = m_base;
    return list;
}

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

std::optional<LinuxBusSettings> LinuxBusFactory::settingsOf(const std::string &settings) const
{
    return settings.empty() ? defaultSettings() : LinuxBusSettings::fromString(settings);
}

PortFault LinuxBusFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    if (device != Device)
        return choiceOutOfShape("device", base);
    if (!LinuxBusSettings::fromString(settings) && !settings.empty())
        return choiceOutOfShape("settings", base);
    return {};
}

PortProbe LinuxBusFactory::open(const std::string &device, const std::string &settings, int32_t base)
{
    const std::optional<LinuxBusSettings> chosen = device == Device ? settingsOf(settings) : std::nullopt;
    if (!chosen)
        return PortProbe::failed(checkChoice(device, settings, base));
    return LinuxBusBackend::open(*chosen, base, m_calls, m_gpio, m_trees, m_record);
}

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
    if (const std::vector<LinuxBusDevice> i2c = i2cBuses(); !i2c.empty())
        settings.i2c = i2c.front().path;
    return settings;
}
