// The fakes of every backend as one set of system pieces.
#include "support/fake_systems.h"

#include "support/fake_gpio_chip.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_usb_adapter.h"

PortSystems fakePortSystems(const std::string &procRoot, const std::string &devDir, const std::string &usbRoot)
{
    return {fakeDeviceCalls(), fakePortIoCalls(), fakeUsbDriver(), fakeGpioSystem(), {procRoot, devDir}, {usbRoot}};
}

void resetFakeSystems()
{
    fakePpdev() = {};
    fakePortIo() = {};
    fakeUsb() = {};
    fakeGpio() = {};
}
