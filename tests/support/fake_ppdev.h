// Fake character-device calls (ppdev) and a fake kernel port list, so every ppdev outcome can be produced without hardware.
#pragma once

#include "core/ports/ppdev/backend.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

// What the fake calls answer; a test sets the failure it wants. Reset with `fakePpdev() = {}`.
struct FakePpdev {
    int openErrno = 0; // open() fails with this
    unsigned long failRequest = 0; // this ioctl fails …
    int failErrno = 0; // … with this
    int writeErrno = 0; // PPWDATA fails with this (the port lost)
    uint8_t status = 0x78; // PPRSTATUS
    std::vector<uint8_t> written; // every byte PPWDATA took
    std::string openedPath; // the last path open() was given
    int statusReads = 0; // PPRSTATUS calls
};
FakePpdev &fakePpdev();
DeviceCalls &fakeDeviceCalls();

// A fake /proc/sys/dev/parport tree: entries as "parport0=888\t1912" (name, then base-addr's text).
class FakeKernelPorts
{
public:
    explicit FakeKernelPorts(const QStringList &entries = {});
    std::string root() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
};

// The ppdev backend alone over the fake calls, with the kernel's list in `procRoot` and device
// nodes named under `devDir`.
PortBackendFactories fakePpdevBackends(const std::string &procRoot, const std::string &devDir = "/dev-fake");
