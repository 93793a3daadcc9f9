// ppdev: finding the device for an address, open/claim, data writes, status reads, and the reasons in words.
#include "core/ports/ppdev_backend.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{
int sysOpen(const char *path, int flags) { return ::open(path, flags); }
int sysIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
int sysClose(int fd) { return ::close(fd); }

// The kernel lists each port as <procRoot>/parportN/base-addr ("888\t1912": the first number is
// the base). Returns parportN → base for every readable entry.
std::map<std::string, long> kernelPorts(const std::string &procRoot)
{
    std::map<std::string, long> ports;
    std::error_code ec;
    // increment(ec), not ++: this runs inside the first port write, which must not throw.
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("parport", 0) != 0)
            continue;
        std::ifstream in(it->path() / "base-addr");
        long first = -1;
        if (in >> first)
            ports[name] = first;
    }
    return ports;
}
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

std::string PpdevBackend::failureReason() const
{
    // A port that disappears while open keeps accepting writes (the kernel swaps in dead
    // operations), so this is seen only when the device itself refuses.
    return m_device + ": the port stopped working (" + std::strerror(m_error ? m_error : EIO) + ").";
}

// Without kernel entries, LPT1 (0x378) is parport0 and LPT2 (0x278) parport1, as the kernel
// numbers the legacy ports.
std::string PpdevFactory::deviceFor(int32_t base, bool &kernelHasPort) const
{
    kernelHasPort = false;
    const std::map<std::string, long> ports = kernelPorts(m_settings.procRoot);
    for (const auto &[name, first] : ports)
        if (first == base) {
            kernelHasPort = true;
            return m_settings.devDir + "/" + name;
        }
    if (!ports.empty())
        return {};
    if (base == 0x378)
        return m_settings.devDir + "/parport0";
    if (base == 0x278)
        return m_settings.devDir + "/parport1";
    return {};
}

PortProbe PpdevFactory::probe(int32_t base)
{
    bool kernelHasPort = false;
    const std::string device = deviceFor(base, kernelHasPort);
    if (device.empty())
        return PortProbe::failed(PortFailure::NoPort,
                                 "No parallel port at " + portAddressText(base) + " on this computer.");
    return openDevice(device, base, kernelHasPort);
}

PortProbe PpdevFactory::open(const std::string &candidateId, int32_t base)
{
    // The user named the device: it stands for a port whatever the kernel's list says.
    return openDevice(candidateId, base, true);
}

PortProbe PpdevFactory::openDevice(const std::string &device, int32_t base, bool kernelHasPort) const
{
    PpdevBackend::OpenResult opened = PpdevBackend::open(device, *m_settings.sys);
    if (opened.backend)
        return PortProbe::served(std::move(opened.backend));

    const std::string addr = portAddressText(base);
    PortFailure failure = opened.failure;
    if (failure == PortFailure::NoPort && kernelHasPort)
        failure = PortFailure::NoDriver;
    // PPCLAIM refusing a node the kernel never listed for this address: nothing is there to hold.
    if (failure == PortFailure::Busy && !kernelHasPort && opened.step == std::string("PPCLAIM"))
        failure = PortFailure::NoPort;

    std::string why;
    switch (failure) {
    case PortFailure::NoPort:
        why = device + ": no parallel port at " + addr
              + " (no such device; if the port exists, load the ppdev module: sudo modprobe ppdev).";
        break;
    case PortFailure::NoDriver:
        why = device + ": the kernel has a parallel port at " + addr
              + " but no ppdev device for it — load the ppdev module: sudo modprobe ppdev.";
        break;
    case PortFailure::PermissionDenied:
        why = device
              + ": permission denied — add your user to the lp group (sudo usermod -aG lp $USER) and log in again.";
        break;
    case PortFailure::Busy:
        why =
            device
            + ": busy — another driver or program holds the port (usually the lp printer driver: sudo modprobe -r lp).";
        break;
    case PortFailure::NotAPort:
        why = device + ": not a parallel port device.";
        break;
    default:
        why = device + ": " + opened.step + ": " + std::strerror(opened.error) + ".";
        break;
    }
    return PortProbe::failed(failure, why);
}

std::vector<PortCandidate> PpdevFactory::candidates() const
{
    std::map<std::string, std::string> found; // device → detail
    for (const auto &[name, first] : kernelPorts(m_settings.procRoot))
        found[m_settings.devDir + "/" + name] = "parallel port at " + portAddressText(int32_t(first));
    std::error_code ec;
    for (fs::directory_iterator it(m_settings.devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("parport", 0) == 0 && name.size() > 7
            && std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.try_emplace(it->path().string(), "parallel port device");
    }
    std::vector<PortCandidate> list;
    for (const auto &[device, detail] : found)
        list.push_back({device, device, detail, false});
    return list;
}
