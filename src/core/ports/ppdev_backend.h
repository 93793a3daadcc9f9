// Linux parallel port through the ppdev character device (/dev/parportN), and its factory.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"

#include <cerrno>
#include <memory>

// The system calls ppdev needs, replaceable so tests can produce every failure without hardware.
struct PpdevSystem {
    int (*open)(const char *path, int flags);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    int (*close)(int fd);
    static const PpdevSystem &real();
};

// Where the ppdev factory looks for ports. Tests point it at fake trees and fake system calls.
struct PpdevSettings {
    std::string procRoot = "/proc/sys/dev/parport";
    std::string devDir = "/dev";
    const PpdevSystem *sys = &PpdevSystem::real();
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
    // Opens and claims the device exclusively. Does not change the port's mode.
    static OpenResult open(const std::string &device, const PpdevSystem &sys = PpdevSystem::real());
    ~PpdevBackend() override;

    void writeData(uint8_t value) override;
    uint16_t readStatusWord() override;
    bool healthy() const override { return m_error == 0; }
    std::string failureReason() const override;
    std::string describe() const override { return "ppdev " + m_device; }

private:
    PpdevBackend(std::string device, int fd, const PpdevSystem &sys) : m_device(std::move(device)), m_fd(fd), m_sys(sys)
    {
    }
    std::string m_device;
    int m_fd = -1;
    const PpdevSystem &m_sys;
    int m_error = 0;
};

// Finds the ppdev device for an address through the kernel's list of ports and says, in the
// terms of this driver, why one cannot be used.
class PpdevFactory final : public PortBackendFactory
{
public:
    explicit PpdevFactory(PpdevSettings settings = {}) : m_settings(std::move(settings)) {}

    std::string id() const override { return "ppdev"; }
    std::string name() const override { return "Parallel port device (ppdev)"; }
    PortProbe probe(int32_t base) override;
    std::vector<PortCandidate> candidates() const override;
    PortProbe open(const std::string &candidateId, int32_t base) override;

private:
    std::string deviceFor(int32_t base, bool &kernelHasPort) const;
    PortProbe openDevice(const std::string &device, int32_t base, bool kernelHasPort) const;

    PpdevSettings m_settings;
};
