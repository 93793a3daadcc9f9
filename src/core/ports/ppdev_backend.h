// Linux parallel port through the ppdev character device (/dev/parportN).
#pragma once

#include "core/ports/port_backend.h"

#include <cerrno>
#include <memory>

// The system calls ppdev needs, replaceable so tests can produce every failure without hardware.
struct PpdevSystem {
    int (*open)(const char *path, int flags);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    int (*close)(int fd);
    static const PpdevSystem &real();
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
    std::string describe() const override { return "ppdev " + m_device; }
    int lastError() const { return m_error; }

private:
    PpdevBackend(std::string device, int fd, const PpdevSystem &sys) : m_device(std::move(device)), m_fd(fd), m_sys(sys)
    {
    }
    std::string m_device;
    int m_fd = -1;
    const PpdevSystem &m_sys;
    int m_error = 0;
};
