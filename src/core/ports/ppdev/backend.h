// Linux parallel port through the ppdev character device (/dev/parportN), and its factory.
#pragma once

#include "core/ports/device_calls.h"
#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"

#include <memory>

// Where the ppdev factory looks for ports. Tests point it at fake trees.
struct PpdevSettings {
    std::string procRoot = "/proc/sys/dev/parport";
    std::string devDir = "/dev";
};

class PpdevBackend final : public PortBackend
{
public:
    struct OpenResult {
        std::unique_ptr<PpdevBackend> backend; // set on success
        PortFailure failure = PortFailure::None;
        int error = 0; // errno of the failing call
        const char *step = ""; // "open", "PPEXCL", "PPCLAIM"
    };
    // Opens and claims the device exclusively through `calls`. Does not change the port's mode.
    static OpenResult open(const std::string &device, DeviceCalls &calls);
    ~PpdevBackend() override;

    void writeData(uint8_t value) override;
    // One PPWDATA per write, as the kernel takes them; the rest dropped after a failure.
    void writeRun(std::span<const uint8_t> values) override;
    // Bit 6 of the status register (pin 10).
    bool readBlink() override;
    bool healthy() const override { return m_error == 0; }
    PortFault failure() const override;
    std::string describe() const override { return "ppdev " + m_device; }

private:
    PpdevBackend(std::string device, int fd, DeviceCalls &calls) : m_device(std::move(device)), m_fd(fd), m_calls(calls)
    {
    }
    std::string m_device;
    int m_fd = -1;
    DeviceCalls &m_calls;
    int m_error = 0;
};

// Finds the ppdev device for an address through the kernel's list of ports and says why one
// cannot be used.
class PpdevFactory final : public PortBackendFactory
{
public:
    PpdevFactory(DeviceCalls &calls, PpdevSettings settings) : m_calls(calls), m_settings(std::move(settings)) {}

    std::string id() const override { return "ppdev"; }
    std::string name() const override { return "Parallel port device (ppdev)"; }
    PortProbe probe(int32_t base) override;
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // "Parallel port parport0 (/dev/parport0)".
    std::string deviceLabel(const std::string &device, const std::string &settings) const override;
    // A device is <devDir>/parportN; there are no settings.
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;

private:
    PortProbe openDevice(const std::string &device, int32_t base, bool kernelHasPort, bool chosen) const;

    DeviceCalls &m_calls;
    PpdevSettings m_settings;
};
