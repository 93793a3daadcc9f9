// Direct port I/O (x86 only) for a process that already holds the I/O privilege, and its factory.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"

#include <memory>

class DirectIoBackend final : public PortBackend
{
public:
    // Null, with the reason in `why`, when the platform has no port I/O, the privilege is missing,
    // or nothing answers at `base` (an absent port reads back 0xFF, a value the bench never writes).
    static std::unique_ptr<DirectIoBackend> open(int32_t base, std::string *why);
    ~DirectIoBackend() override;

    void writeData(uint8_t value) override;
    uint16_t readStatusWord() override;
    std::string describe() const override { return "direct I/O"; }

private:
    explicit DirectIoBackend(int32_t base) : m_base(base) {}
    int32_t m_base;
};

// Serves an address by ioperm/outb/inb when nothing else did; it never fails in a way that stops
// the search, since it only tries what is left.
class DirectIoFactory final : public PortBackendFactory
{
public:
    std::string id() const override { return "direct-io"; }
    std::string name() const override { return "Direct I/O (x86, needs the I/O privilege)"; }
    PortProbe probe(int32_t base) override;
    std::vector<PortCandidate> candidates() const override;
    PortProbe open(const std::string &candidateId, int32_t base) override;
};
