// The fake spidev and i2c-dev devices every suite shares: they take what the kernel's would and answer as a chip would, or fail as told.
#include "support/fake_linux_buses.h"

#include "support/fake_gpio_chip.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/spi/spidev.h>

namespace
{
// A descriptor is this plus an index into m_paths, so the third successful open gives 502.
// RoutingDeviceCalls compares descriptors with a literal 500 to choose between the fakes, so the
// two values must change together.
constexpr int FirstFd = 500;

class FakeCalls final : public DeviceCalls
{
public:
    int open(const char *path, int) override
    {
        FakeLinuxBuses &fake = fakeLinuxBuses();
        fake.opens.push_back(path);
        // Stays ENOENT when neither map knows the path; a known device replaces it with its own
        // `openErrno`, 0 meaning success.
        int error = ENOENT;
        if (auto spi = fake.spi.find(path); spi != fake.spi.end()) {
            error = spi->second.openErrno;
            spi->second.open = !error;
        } else if (auto i2c = fake.i2c.find(path); i2c != fake.i2c.end()) {
            error = i2c->second.openErrno;
            i2c->second.open = !error;
        }
        if (error) {
            errno = error;
            return -1;
        }
        // Entries are never removed, so a closed descriptor's number is not handed out again, not
        // even after the fake devices are reset.
        m_paths.push_back(path);
        return FirstFd + int(m_paths.size()) - 1;
    }

    int ioctl(int fd, unsigned long request, void *arg) override
    {
        FakeLinuxBuses &fake = fakeLinuxBuses();
        // Counted before the descriptor is checked, so calls that end in EBADF are included.
        ++fake.ioctls;
        const std::string path =
            fd >= FirstFd && size_t(fd - FirstFd) < m_paths.size() ? m_paths[size_t(fd - FirstFd)] : "";
        // Kept unless the descriptor leads to a device that is still marked open, so an ioctl
        // after close() fails as it would on a real descriptor.
        int error = EBADF;
        if (auto spi = fake.spi.find(path); spi != fake.spi.end() && spi->second.open)
            error = spiCall(spi->second, request, arg);
        else if (auto i2c = fake.i2c.find(path); i2c != fake.i2c.end() && i2c->second.open)
            error = i2cCall(i2c->second, request, arg);
        if (error) {
            errno = error;
            return -1;
        }
        return 0;
    }

    DeviceNode node(const char *path) override
    {
        FakeLinuxBuses &fake = fakeLinuxBuses();
        if (auto spi = fake.spi.find(path); spi != fake.spi.end())
            return spi->second.node;
        if (auto i2c = fake.i2c.find(path); i2c != fake.i2c.end())
            return i2c->second.node;
        return {};
    }

    int close(int fd) override
    {
        FakeLinuxBuses &fake = fakeLinuxBuses();
        // A number this object did not hand out is ignored and reported as closed; the range check
        // also protects the m_paths lookup below.
        if (fd < FirstFd || size_t(fd - FirstFd) >= m_paths.size())
            return 0;
        const std::string &path = m_paths[size_t(fd - FirstFd)];
        if (auto spi = fake.spi.find(path); spi != fake.spi.end())
            spi->second.open = false;
        if (auto i2c = fake.i2c.find(path); i2c != fake.i2c.end())
            i2c->second.open = false;
        return 0;
    }

private:
    static int spiCall(FakeSpiDevice &d, unsigned long request, void *arg)
    {
        // Tested before the request is decoded, so the refused setting keeps its former value. The
        // default of 0 matches no spidev request.
        if (request == d.refuse)
            return d.refuseErrno;
        if (request == SPI_IOC_WR_MODE)
            d.mode = *static_cast<uint8_t *>(arg);
        else if (request == SPI_IOC_WR_BITS_PER_WORD)
            d.bitsPerWord = *static_cast<uint8_t *>(arg);
        else if (request == SPI_IOC_WR_MAX_SPEED_HZ)
            d.maxSpeedHz = *static_cast<uint32_t *>(arg);
        else if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE) {
            // SPI_IOC_MESSAGE(n): n transfers, told by the request's size.
            if (d.messageErrno)
                return d.messageErrno;
            // The request number encodes the byte size of the transfer array. One spi_ioc_transfer
            // takes 32 bytes, so a size of 64 means two transfers.
            const size_t count = _IOC_SIZE(request) / sizeof(spi_ioc_transfer);
            const auto *transfers = static_cast<const spi_ioc_transfer *>(arg);
            d.transfersPerMessage.push_back(int(count));
            for (size_t i = 0; i < count; ++i) {
                // spidev carries the buffer address as a 64-bit integer, hence the step through
                // uintptr_t. The bytes are copied into `frames` because the buffer belongs to the
                // caller.
                const auto *tx = reinterpret_cast<const uint8_t *>(uintptr_t(transfers[i].tx_buf));
                d.frames.emplace_back(tx, tx + transfers[i].len);
                d.speeds.push_back(transfers[i].speed_hz);
                if (transfers[i].bits_per_word != 8 || transfers[i].cs_change)
                    return EINVAL; // not what the bench sends: the test sees the refusal
            }
        } else
            return ENOTTY;
        return 0;
    }

    // A transaction to `address`: recorded, and answered or not as the bus is told.
    static int transaction(FakeI2cBus &b, int address, std::vector<uint8_t> bytes)
    {
        // An I2C_SLAVE request vouches for one transaction only. After asking for 0x50, a first
        // write to 0x50 leaves `unasked` at 0; a second without asking again finds `askedFor` at
        // -1 and raises it to 1.
        if (b.askedFor != address)
            ++b.unasked;
        b.askedFor = -1;
        // With the adapter gone nothing is recorded, whereas a write to an absent address is kept
        // below with `answered` false.
        if (b.transferErrno)
            return b.transferErrno;
        const bool answered = !b.absent.count(address);
        b.transactions.push_back({address, std::move(bytes), answered});
        return answered ? 0 : b.absentErrno;
    }

    static int i2cCall(FakeI2cBus &b, unsigned long request, void *arg)
    {
        switch (request) {
        case I2C_FUNCS:
            if (b.funcsErrno)
                return b.funcsErrno;
            *static_cast<unsigned long *>(arg) = b.functions;
            return 0;
        case I2C_RDWR: {
            ++b.rdwrCalls;
            // Clearing I2C_FUNC_I2C in `functions` makes the bus an SMBus-only adapter: the call
            // is still counted, but no transaction results.
            if (!(b.functions & I2C_FUNC_I2C))
                return EOPNOTSUPP;
            const auto *data = static_cast<const i2c_rdwr_ioctl_data *>(arg);
            if (data->nmsgs != 1 || (data->msgs[0].flags & I2C_M_RD))
                return EINVAL; // not what the bench sends
            const i2c_msg &m = data->msgs[0];
            return transaction(b, m.addr, std::vector<uint8_t>(m.buf, m.buf + m.len));
        }
        case I2C_SLAVE: {
            ++b.slaveCalls;
            // I2C_SLAVE passes the address itself in the argument, not a pointer to it.
            const int address = int(reinterpret_cast<uintptr_t>(arg));
            // A refusal leaves `slave` and `askedFor` as they were.
            if (b.driverHeld.count(address))
                return EBUSY;
            b.slave = b.askedFor = address;
            return 0;
        }
        case I2C_SMBUS: {
            ++b.smbusCalls;
            // SMBus data holds no address: the write goes to the one the last accepted I2C_SLAVE
            // set, and is refused while `slave` is still -1.
            const auto *data = static_cast<const i2c_smbus_ioctl_data *>(arg);
            if (!(b.functions & I2C_FUNC_SMBUS_WRITE_BYTE_DATA) || data->size != I2C_SMBUS_BYTE_DATA
                || data->read_write != I2C_SMBUS_WRITE || b.slave < 0)
                return EINVAL;
            // Recorded as the two bytes that go over the wire, so command 0x09 with value 0xFF
            // looks the same as an I2C_RDWR write of {0x09, 0xFF}.
            return transaction(b, b.slave, {data->command, data->data->byte});
        }
        default:
            return ENOTTY;
        }
    }

    std::vector<std::string> m_paths; // by descriptor, from FirstFd
};
} // namespace

FakeLinuxBuses &fakeLinuxBuses()
{
    static FakeLinuxBuses fake;
    return fake;
}

DeviceCalls &fakeLinuxBusCalls()
{
    static FakeCalls calls;
    return calls;
}

FakeBusTree::FakeBusTree()
{
    QDir(m_dir.path()).mkpath("class/spidev");
    QDir(m_dir.path()).mkpath("class/i2c-dev");
    QDir(m_dir.path()).mkpath("bus/i2c/devices");
}

void FakeBusTree::addSpi(const std::string &name) const
{
    // Only lists the device. Opening it also needs an entry in fakeLinuxBuses().spi, without which
    // open() gives ENOENT.
    QDir(m_dir.path()).mkpath(QString::fromStdString("class/spidev/" + name));
}

void FakeBusTree::addI2c(const std::string &name, const std::string &adapter, const std::string &pciClass) const
{
    const QString dir = m_dir.path() + "/class/i2c-dev/" + QString::fromStdString(name);
    QDir().mkpath(dir);
    QFile f(dir + "/name");
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::fromStdString(adapter) + "\n");
    if (pciClass.empty())
        return;
    // As the kernel has it: the class device's "device" link leads to the adapter, which sits in
    // the directory of the PCI function it belongs to.
    const QString function = m_dir.path() + "/devices/pci0000:00/0000:00:1f." + QString::number(m_functions++);
    const QString adapterDir = function + "/" + QString::fromStdString(name);
    QDir().mkpath(adapterDir);
    // The class file lies one level above the adapter's directory, so it is reached from the
    // "device" link through the target's parent. The mkpath() above has to come first, as it
    // creates both directories.
    QFile c(function + "/class");
    if (c.open(QIODevice::WriteOnly))
        c.write(QByteArray::fromStdString(pciClass) + "\n");
    QFile::link(adapterDir, dir + "/device");
}

void FakeBusTree::bind(const std::string &chip, const std::string &driver) const
{
    // As the kernel: a driver bound to "1-0050" holds 0x50 on /dev/i2c-1, and I2C_SLAVE refuses it.
    const size_t dash = chip.find('-');
    // "1-0050" splits into bus "/dev/i2c-1" and hexadecimal "0050", which is 0x50. The fake bus
    // must exist before this call for the address to be held; otherwise only the sysfs entries are
    // made. Without a dash, substr() takes the whole name, and the dash test keeps the address
    // from being parsed.
    if (auto bus = fakeLinuxBuses().i2c.find("/dev/i2c-" + chip.substr(0, dash));
        dash != std::string::npos && bus != fakeLinuxBuses().i2c.end())
        bus->second.driverHeld.insert(std::stoi(chip.substr(dash + 1), nullptr, 16));
    const QString drivers = m_dir.path() + "/bus/i2c/drivers/" + QString::fromStdString(driver);
    const QString device = m_dir.path() + "/bus/i2c/devices/" + QString::fromStdString(chip);
    QDir().mkpath(drivers);
    QDir().mkpath(device);
    // link() takes the target first and the link's name second; the device directory must already
    // exist to hold the link.
    QFile::link(drivers, device + "/driver");
}

void FakeBusTree::unbind(const std::string &chip) const
{
    const size_t dash = chip.find('-');
    if (auto bus = fakeLinuxBuses().i2c.find("/dev/i2c-" + chip.substr(0, dash));
        dash != std::string::npos && bus != fakeLinuxBuses().i2c.end())
        bus->second.driverHeld.erase(std::stoi(chip.substr(dash + 1), nullptr, 16));
    // Removes the link itself, not the driver directory it leads to. The chip's own directory
    // stays, so it is still listed, now without a driver.
    QFile::remove(m_dir.path() + "/bus/i2c/devices/" + QString::fromStdString(chip) + "/driver");
}

void addCommonBuses(FakeBusTree &tree)
{
    // Naming a key is enough: operator[] creates the device with its default answers.
    // "/dev/spidev0.1" gets no entry here, so it appears in the tree but fails to open with
    // ENOENT.
    fakeLinuxBuses().spi["/dev/spidev0.0"];
    fakeLinuxBuses().i2c["/dev/i2c-1"];
    fakeLinuxBuses().i2c["/dev/i2c-7"];
    tree.addSpi("spidev0.0");
    tree.addSpi("spidev0.1");
    tree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
    tree.addI2c("i2c-7", "MCP2221 usb-i2c bridge");
}

PortBackendFactories fakeLinuxBusBackends(const FakeBusTree &tree)
{
    PortBackendFactories list;
    // trees() passes on only the directory's path, and QTemporaryDir deletes the directory when
    // `tree` is destroyed, so `tree` must outlive the use of these backends.
    list.push_back(std::make_unique<LinuxBusFactory>(fakeLinuxBusCalls(), fakeGpioSystem(), tree.trees()));
    return list;
}
