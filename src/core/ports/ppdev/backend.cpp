// ppdev: finding the device for an address, open/claim, data writes, BLINK reads, and what failed.
#include "core/ports/ppdev/backend.h"

#include "core/protocol/port_wiring.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

namespace fs = std::filesystem;

namespace
{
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

// `prefix` then "parportN" with up to three digits.
bool isParportName(const std::string &name, const std::string &prefix)
{
    constexpr std::string_view stem = "parport";
    if (name.size() <= prefix.size() + stem.size() || name.size() > prefix.size() + stem.size() + 3
        || name.compare(0, prefix.size(), prefix) != 0 || name.compare(prefix.size(), stem.size(), stem) != 0)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size() + stem.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "parport0 at 0x378, parport1 at 0x278": what the kernel lists, for the words.
std::string listed(const std::map<std::string, long> &ports)
{
    std::string text;
    for (const auto &[name, first] : ports)
        text += (text.empty() ? "" : ", ") + name + " at " + portAddressText(int32_t(first));
    return text;
}
} // namespace

PpdevBackend::OpenResult PpdevBackend::open(const std::string &device, DeviceCalls &calls)
{
    OpenResult result;
    const int fd = calls.open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        result.step = "open";
        result.failure = failureFromErrno(result.error, PortStep::Open);
        return result;
    }
    // With PPEXCL first, a port held by another driver fails at once instead of blocking.
    // open() leaves the port in compatibility mode, so no PPSETMODE (it would toggle lines).
    struct Step {
        unsigned long request;
        const char *name;
    };
    for (const Step step : {Step{PPEXCL, "PPEXCL"}, Step{PPCLAIM, "PPCLAIM"}}) {
        if (calls.ioctl(fd, step.request, nullptr) != 0) {
            result.error = errno;
            result.step = step.name;
            result.failure = failureFromErrno(result.error, PortStep::Claim);
            calls.close(fd);
            return result;
        }
    }
    result.backend.reset(new PpdevBackend(device, fd, calls));
    return result;
}

PpdevBackend::~PpdevBackend()
{
    if (m_fd >= 0) {
        if (m_error == 0)
            m_calls.ioctl(m_fd, PPRELEASE, nullptr);
        m_calls.close(m_fd);
    }
}

void PpdevBackend::writeData(uint8_t value)
{
    if (m_error == 0 && m_calls.ioctl(m_fd, PPWDATA, &value) != 0)
        m_error = errno ? errno : EIO;
}

void PpdevBackend::writeRun(std::span<const uint8_t> values)
{
    for (uint8_t value : values) {
        if (m_error != 0)
            return;
        if (m_calls.ioctl(m_fd, PPWDATA, &value) != 0)
            m_error = errno ? errno : EIO;
    }
}

bool PpdevBackend::readBlink()
{
    unsigned char status = PortWiring::BlinkMask;
    if (m_error == 0 && m_calls.ioctl(m_fd, PPRSTATUS, &status) != 0) {
        m_error = errno ? errno : EIO;
        status = PortWiring::BlinkMask;
    }
    return status & PortWiring::BlinkMask;
}

PortFault PpdevBackend::failure() const
{
    // A port that disappears while open keeps accepting writes (the kernel swaps in dead
    // operations), so this is seen only when the device itself refuses.
    PortFault fault = portFault(PortFailure::Lost, PortProblem::ParallelPortLost, PortRemedy::Reconnect);
    fault.device = m_device;
    fault.error = m_error ? m_error : EIO;
    return fault;
}

// Without kernel entries, LPT1 (0x378) is parport0 and LPT2 (0x278) parport1, as the kernel
// numbers the legacy ports.
PortProbe PpdevFactory::probe(int32_t base)
{
    const std::map<std::string, long> ports = kernelPorts(m_settings.procRoot);
    for (const auto &[name, first] : ports)
        if (first == base)
            return openDevice(m_settings.devDir + "/" + name, base, true, false);
    if (ports.empty() && (base == 0x378 || base == 0x278))
        return openDevice(m_settings.devDir + (base == 0x378 ? "/parport0" : "/parport1"), base, false, false);
    PortFault fault = portFault(PortFailure::NoPort, PortProblem::NoParallelPortAt, PortRemedy::ChooseOther, base);
    fault.detail = listed(ports);
    return PortProbe::failed(fault);
}

PortFault PpdevFactory::checkChoice(const std::string &device, const std::string &settings, int32_t base) const
{
    if (!isParportName(device, m_settings.devDir + "/"))
        return choiceOutOfShape("device", base);
    if (!settings.empty())
        return choiceOutOfShape("settings", base);
    return {};
}

PortProbe PpdevFactory::open(const std::string &device, const std::string &, int32_t base)
{
    // The user named the device: whether the kernel lists its port says what a failure means.
    const std::map<std::string, long> ports = kernelPorts(m_settings.procRoot);
    const bool kernelHasPort = ports.count(fs::path(device).filename().string()) > 0;
    return openDevice(device, base, kernelHasPort, true);
}

PortProbe PpdevFactory::openDevice(const std::string &device, int32_t base, bool kernelHasPort, bool chosen) const
{
    PpdevBackend::OpenResult opened = PpdevBackend::open(device, m_calls);
    if (opened.backend)
        return PortProbe::served(std::move(opened.backend));

    PortFault fault;
    fault.kind = opened.failure;
    fault.base = base;
    fault.device = device;
    fault.error = opened.error;
    // PPCLAIM refusing a node the kernel never listed: nothing is there to hold.
    if (fault.kind == PortFailure::Busy && !kernelHasPort && opened.step == std::string("PPCLAIM"))
        fault.kind = PortFailure::NoPort;

    switch (fault.kind) {
    case PortFailure::NoPort:
        if (kernelHasPort) {
            fault.kind = PortFailure::NoDriver;
            fault.problem = PortProblem::NoPpdevDevice;
            fault.remedy = PortRemedy::SystemSetup;
            const std::map<std::string, long> ports = kernelPorts(m_settings.procRoot);
            const auto it = ports.find(fs::path(device).filename().string());
            fault.detail = portAddressText(it != ports.end() ? int32_t(it->second) : base);
        } else if (chosen) {
            fault.problem = PortProblem::SavedDeviceMissing;
            fault.detail = listed(kernelPorts(m_settings.procRoot));
            fault.remedy = fault.detail.empty() ? PortRemedy::SystemSetup : PortRemedy::ChooseOther;
        } else {
            fault.problem = PortProblem::NoParallelPortDevice;
            fault.remedy = PortRemedy::SystemSetup;
        }
        break;
    case PortFailure::PermissionDenied:
        fault.problem = PortProblem::ParallelPortPermission;
        fault.remedy = PortRemedy::SystemSetup;
        break;
    case PortFailure::Busy:
        fault.problem = PortProblem::ParallelPortHeld;
        fault.remedy = PortRemedy::FreeDevice;
        break;
    case PortFailure::NotAPort:
        fault.problem = PortProblem::NotAParallelPort;
        fault.remedy = PortRemedy::ChooseOther;
        break;
    default:
        fault.problem = PortProblem::CallFailed;
        fault.detail = opened.step;
        break;
    }
    return PortProbe::failed(fault);
}

std::vector<PortCandidate> PpdevFactory::candidates(int32_t) const
{
    std::map<std::string, std::string> found; // device → detail
    for (const auto &[name, first] : kernelPorts(m_settings.procRoot)) {
        const std::string address = portAddressText(int32_t(first)), known = portAddressName(int32_t(first));
        found[m_settings.devDir + "/" + name] =
            "parallel port at " + address + (known == address ? std::string() : " (" + known + ")");
    }
    std::error_code ec;
    for (fs::directory_iterator it(m_settings.devDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (isParportName(it->path().filename().string(), ""))
            found.try_emplace(it->path().string(),
                              "a ppdev device the kernel lists no parallel port for; it serves only if a port is "
                              "behind it");
    }
    std::vector<PortCandidate> list;
    for (const auto &[device, detail] : found)
        list.push_back({device, deviceLabel(device, {}), detail, {}});
    return list;
}

std::string PpdevFactory::deviceLabel(const std::string &device, const std::string &) const
{
    return "Parallel port " + device.substr(device.rfind('/') + 1) + " (" + device + ")";
}
