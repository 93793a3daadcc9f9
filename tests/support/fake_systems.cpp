// The fakes of every backend as one set of system pieces.
#include "support/fake_systems.h"

#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"

namespace
{
// One set of character-device calls, as the program has: the fake SPI and I²C devices take their
// paths (and answer on descriptors from 500), the fake ppdev everything else.
class RoutingDeviceCalls final : public DeviceCalls
{
public:
    int open(const char *path, int flags) override
    {
        return (fakeLinuxBuses().owns(path) ? fakeLinuxBusCalls() : fakeDeviceCalls()).open(path, flags);
    }
    int ioctl(int fd, unsigned long request, void *arg) override { return calls(fd).ioctl(fd, request, arg); }
    int close(int fd) override { return calls(fd).close(fd); }
    DeviceNode node(const char *path) override
    {
        return fakeLinuxBuses().owns(path) ? fakeLinuxBusCalls().node(path) : DeviceNode{};
    }

private:
    static DeviceCalls &calls(int fd) { return fd >= 500 ? fakeLinuxBusCalls() : fakeDeviceCalls(); }
};
} // namespace

PortSystems fakePortSystems(const std::string &procRoot, const std::string &devDir, const std::string &usbRoot,
                            const LinuxBusTrees &buses)
{
    static RoutingDeviceCalls devices;
    return {devices, fakePortIoCalls(), &fakeUsbDriver(), &fakeGpioSystem(), {procRoot, devDir}, {usbRoot}, buses};
}

void resetFakeSystems()
{
    fakePpdev() = {};
    fakePortIo() = {};
    fakeUsb() = {};
    fakeGpio() = {};
    fakeLinuxBuses() = {};
}
