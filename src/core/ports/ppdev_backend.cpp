// ppdev open/claim, data writes and status reads.
#include "core/ports/ppdev_backend.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
int sysOpen(const char *path, int flags) { return ::open(path, flags); }
int sysIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
int sysClose(int fd) { return ::close(fd); }
} // namespace

const PpdevSystem &PpdevSystem::real()
{
    static const PpdevSystem sys{sysOpen, sysIoctl, sysClose};
    return sys;
}

PpdevBackend::OpenResult PpdevBackend::open(const std::string &device, const PpdevSystem &sys)
{
    OpenResult result;
    const int fd = sys.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.step = "open";
        // ENXIO from open() means no driver behind the node (ppdev not loaded, or a minor without
        // a port), not a port held elsewhere: that shows only at PPCLAIM.
        switch (result.error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            result.failure = PortFailure::NoPort;
            break;
        case EACCES:
        case EPERM:
            result.failure = PortFailure::PermissionDenied;
            break;
        case EBUSY:
            result.failure = PortFailure::Busy;
            break;
        default:
            result.failure = PortFailure::Other;
            break;
        }
        return result;
    }
    // With PPEXCL first, a port held by another driver fails at once instead of blocking.
    // open() leaves the port in compatibility mode, so no PPSETMODE (it would toggle lines).
    struct Step {
        unsigned long request;
        const char *name;
    };
    for (const Step step : {Step{PPEXCL, "PPEXCL"}, Step{PPCLAIM, "PPCLAIM"}}) {
        if (sys.ioctl(fd, step.request, nullptr) != 0) {
            result.error = errno;
            result.step = step.name;
            result.failure = result.error == ENOTTY || result.error == EINVAL ? PortFailure::NotAPort
                             : result.error == ENXIO || result.error == EBUSY ? PortFailure::Busy
                                                                              : PortFailure::Other;
            sys.close(fd);
            return result;
        }
    }
    result.backend.reset(new PpdevBackend(device, fd, sys));
    return result;
}

PpdevBackend::~PpdevBackend()
{
    if (m_fd >= 0) {
        if (m_error == 0)
            m_sys.ioctl(m_fd, PPRELEASE, nullptr);
        m_sys.close(m_fd);
    }
}

void PpdevBackend::writeData(uint8_t value)
{
    if (m_error == 0 && m_sys.ioctl(m_fd, PPWDATA, &value) != 0)
        m_error = errno ? errno : EIO;
}

uint16_t PpdevBackend::readStatusWord()
{
    unsigned char status = 0xFF, control = 0;
    if (m_error == 0 && (m_sys.ioctl(m_fd, PPRSTATUS, &status) != 0 || m_sys.ioctl(m_fd, PPRCONTROL, &control) != 0))
        m_error = errno ? errno : EIO;
    return uint16_t(control << 8 | status);
}
