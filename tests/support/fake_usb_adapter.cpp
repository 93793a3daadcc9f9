// The fake USB bit-bang adapter every suite shares, and its fake kernel device tree.
#include "support/fake_usb_adapter.h"

#include "core/ports/usb_bitbang/backend.h"

#include <QDir>
#include <QFile>

namespace
{

class FakeUsbIo final : public UsbBitBangIo
{
public:
    bool startBitBang(uint8_t outputs, int baudSetting) override
    {
        fakeUsb().outputs = outputs;
        fakeUsb().baudSetting = baudSetting;
        return !fakeUsb().refuseBitBang;
    }
    bool transfer(const uint8_t *bytes, uint8_t *samples, int count) override
    {
        FakeUsb &fake = fakeUsb();
        if (fake.unplugged)
            return false;
        fake.transfers.emplace_back(bytes, bytes + count);
        // As the chip does: it reads the pins before each byte drives them, so each sample shows
        // the byte before.
        for (int i = 0; i < count; ++i) {
            samples[i] = levels();
            fake.latch = bytes[i];
        }
        return true;
    }
    bool readPins(uint8_t &pins) override
    {
        ++fakeUsb().pinReads;
        pins = levels();
        return !fakeUsb().unplugged;
    }
    // What the library says after a failure: libftdi sets no words when a transfer fails, so an
    // unplugged adapter is known only as gone; a refused mode has libftdi's words.
    UsbIoFailure lastFailure() const override
    {
        if (fakeUsb().unplugged)
            return {UsbIoFailure::Kind::Gone, {}};
        return {UsbIoFailure::Kind::Failed, "unable to enter bitbang mode"};
    }

private:
    // The pins now: outputs as last driven, inputs as they are.
    static uint8_t levels()
    {
        const FakeUsb &fake = fakeUsb();
        return uint8_t((fake.latch & fake.outputs) | (fake.inputPins & ~fake.outputs));
    }
};

class FakeUsbDriver final : public UsbBitBangDriver
{
public:
    Opened open(const UsbAdapterAddress &address) override
    {
        FakeUsb &fake = fakeUsb();
        fake.lastAddress = address;
        Opened result;
        result.error = fake.unplugged ? UsbOpenError::Gone : fake.openError;
        if (result.error == UsbOpenError::None) {
            ++fake.opened;
            result.io = std::make_unique<FakeUsbIo>();
        } else {
            result.detail = "fake refusal";
        }
        return result;
    }
};

void writeAttribute(const QString &dir, const QString &name, const QString &value)
{
    QFile f(dir + "/" + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(value.toUtf8() + "\n");
}

} // namespace

FakeUsb &fakeUsb()
{
    static FakeUsb fake;
    return fake;
}

UsbBitBangDriver &fakeUsbDriver()
{
    static FakeUsbDriver driver;
    return driver;
}

FakeUsbDevices::FakeUsbDevices(const QStringList &adapters)
{
    QDir root(m_dir.path());
    int devnum = 2;
    for (const QString &entry : adapters) {
        const QString name = entry.section('=', 0, 0);
        const QStringList f = entry.section('=', 1).split(':');
        root.mkpath(name);
        const QString dir = root.filePath(name);
        writeAttribute(dir, "idVendor", "0403");
        writeAttribute(dir, "idProduct", f.value(0));
        writeAttribute(dir, "bcdDevice", f.value(1));
        if (!f.value(2).isEmpty())
            writeAttribute(dir, "serial", f.value(2));
        writeAttribute(dir, "product", f.value(3));
        writeAttribute(dir, "busnum", "1");
        writeAttribute(dir, "devnum", QString::number(devnum++));
        const QStringList drivers = f.value(4).split(',');
        for (int channel = 0; channel < drivers.size(); ++channel) {
            const QString interface = root.filePath(name + ":1." + QString::number(channel));
            root.mkpath(interface);
            if (!drivers[channel].isEmpty()) {
                root.mkpath("drivers/" + drivers[channel]);
                QFile::link(root.filePath("drivers/" + drivers[channel]), interface + "/driver");
            }
        }
    }
}

PortBackendFactories fakeUsbBackends(const std::string &sysRoot)
{
    PortBackendFactories list;
    list.push_back(std::make_unique<UsbBitBangFactory>(fakeUsbDriver(), UsbBitBangSettings{sysRoot}));
    return list;
}
