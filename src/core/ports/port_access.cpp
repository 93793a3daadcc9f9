// Backend choice per base address: ppdev, then direct I/O, then the simulated port.
#include "core/ports/port_access.h"

#include "core/bus/bus_state.h"
#include "core/ports/direct_io_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

std::string hexAddress(int32_t base)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(base));
    return text;
}

} // namespace

PortAccess &PortAccess::instance()
{
    static PortAccess access;
    return access;
}

void PortAccess::setEnvironment(PortEnvironment env)
{
    m_env = std::move(env);
    for (Entry &e : m_entries)
        e = Entry{};
}

const PortChoice *PortAccess::choice(int32_t base) const
{
    for (const Entry &e : m_entries)
        if (e.backend && e.choice.base == base)
            return &e.choice;
    return nullptr;
}

// The entry for `base`, emptied; the last one is reused when all are taken.
PortAccess::Entry &PortAccess::freshSlot(int32_t base)
{
    Entry *slot = &m_entries.back();
    for (Entry &e : m_entries)
        if (!e.backend || e.choice.base == base) {
            slot = &e;
            break;
        }
    *slot = Entry{};
    return *slot;
}

void PortAccess::installBackend(int32_t base, std::unique_ptr<PortBackend> backend)
{
    Entry *slot = &freshSlot(base);
    slot->choice.base = base;
    slot->choice.backendName = backend->describe();
    slot->backend = std::move(backend);
}

void PortAccess::addTap(PortTap *tap)
{
    if (std::find(m_taps.begin(), m_taps.end(), tap) == m_taps.end())
        m_taps.push_back(tap);
}

void PortAccess::removeTap(PortTap *tap) { std::erase(m_taps, tap); }

// The kernel lists each port as <procRoot>/parportN/base-addr ("888\t1912": the first number is
// the base). Without such entries, LPT1 is parport0 and LPT2 parport1.
std::string PortAccess::deviceFor(int32_t base, bool &kernelHasPort) const
{
    kernelHasPort = false;
    bool anyEntry = false;
    std::error_code ec;
    // increment(ec), not ++: this runs inside the first port write, which must not throw.
    for (fs::directory_iterator it(m_env.procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry &dir = *it;
        const std::string name = dir.path().filename().string();
        if (name.rfind("parport", 0) != 0)
            continue;
        std::ifstream in(dir.path() / "base-addr");
        long first = -1;
        if (!(in >> first))
            continue;
        anyEntry = true;
        if (first == base) {
            kernelHasPort = true;
            return m_env.devDir + "/" + name;
        }
    }
    if (anyEntry)
        return {};
    if (base == Lpt1Address)
        return m_env.devDir + "/parport0";
    if (base == Lpt2Address)
        return m_env.devDir + "/parport1";
    return {};
}

PortBackend &PortAccess::choose(int32_t base)
{
    Entry *slot = &freshSlot(base);
    PortChoice &choice = slot->choice;
    choice.base = base;

    if (!m_env.simulatedOnly) {
        bool kernelHasPort = false;
        choice.device = deviceFor(base, kernelHasPort);
        if (choice.device.empty()) {
            choice.failure = PortFailure::NoPort;
        } else {
            PpdevBackend::OpenResult opened = PpdevBackend::open(choice.device, *m_env.ppdev);
            if (opened.backend) {
                slot->backend = std::move(opened.backend);
            } else {
                choice.failure = opened.failure;
                choice.systemReason = std::string(opened.step) + ": " + std::strerror(opened.error);
                if (choice.failure == PortFailure::NoPort && kernelHasPort)
                    choice.failure = PortFailure::NoDriver;
                if (choice.failure == PortFailure::Busy && !kernelHasPort && opened.step == std::string("PPCLAIM"))
                    choice.failure = PortFailure::NoPort;
            }
        }
        // Direct I/O only where no ppdev device serves the address at all.
        const bool noPpdev = choice.failure == PortFailure::NoPort || choice.failure == PortFailure::NoDriver;
        if (!slot->backend && noPpdev && m_env.allowDirectIo) {
            if (auto direct = DirectIoBackend::open(base)) {
                slot->backend = std::move(direct);
                choice.failure = PortFailure::None;
            }
        }
    }
    if (m_env.simulatedOnly) {
        choice.failure = PortFailure::Other;
        choice.systemReason = "real ports are not used in this run";
    }
    if (!slot->backend)
        slot->backend = std::make_unique<SimulatedPort>(base, &m_statusSource, &m_pacer);
    choice.backendName = slot->backend->describe();
    if (choice.failure != PortFailure::None)
        tell(*slot);
    return *slot->backend;
}

void PortAccess::markLost(int32_t base)
{
    for (Entry &e : m_entries) {
        if (!e.backend || e.choice.base != base)
            continue;
        int error = 0;
        if (auto *pp = dynamic_cast<PpdevBackend *>(e.backend.get()))
            error = pp->lastError();
        e.choice.failure = PortFailure::Lost;
        e.choice.systemReason = error ? std::strerror(error) : "write failed";
        e.backend = std::make_unique<SimulatedPort>(base, &m_statusSource, &m_pacer);
        e.choice.backendName = e.backend->describe();
        tell(e);
        return;
    }
}

void PortAccess::tell(Entry &entry)
{
    if (entry.told)
        return;
    entry.told = true;
    if (m_listener)
        m_listener(entry.choice);
}

std::string portFailureMessage(const PortChoice &c)
{
    const std::string addr = hexAddress(c.base);
    const std::string dev = c.device.empty() ? std::string("no device") : c.device;
    std::string why;
    switch (c.failure) {
    case PortFailure::None:
        return {};
    case PortFailure::NoPort:
        why = c.device.empty()
                  ? "No parallel port at " + addr + " on this computer."
                  : dev + ": no parallel port at " + addr
                        + " (no such device; if the port exists, load the ppdev module: sudo modprobe ppdev).";
        break;
    case PortFailure::NoDriver:
        why = dev + ": the kernel has a parallel port at " + addr
              + " but no ppdev device for it — load the ppdev module: sudo modprobe ppdev.";
        break;
    case PortFailure::PermissionDenied:
        why = dev + ": permission denied — add your user to the lp group (sudo usermod -aG lp $USER) and log in again.";
        break;
    case PortFailure::Busy:
        why =
            dev
            + ": busy — another driver or program holds the port (usually the lp printer driver: sudo modprobe -r lp).";
        break;
    case PortFailure::NotAPort:
        why = dev + ": not a parallel port device.";
        break;
    case PortFailure::Lost:
        why = dev + ": the port stopped working (" + c.systemReason + ").";
        break;
    case PortFailure::Other:
        why = dev + ": " + (c.systemReason.empty() ? std::string("cannot be used") : c.systemReason) + ".";
        break;
    }
    return why + " Writes to " + addr + " now go to the simulated port.";
}

std::string portStatusLine(const PortChoice &c)
{
    std::string line = "Port " + hexAddress(c.base) + ": " + c.backendName;
    if (c.failure != PortFailure::None)
        line += " — " + portFailureMessage(c);
    return line;
}
