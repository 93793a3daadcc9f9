// Direct port I/O (x86 only) for a process that already holds the I/O privilege.
#pragma once

#include "core/ports/port_backend.h"

#include <memory>

class DirectIoBackend final : public PortBackend
{
public:
    // Null when the platform has no port I/O, the privilege is missing, or nothing answers at
    // `base` (an absent port reads back 0xFF, a value the bench never writes).
    static std::unique_ptr<DirectIoBackend> open(int base);
    ~DirectIoBackend() override;

    void writeData(uint8_t value) override;
    uint16_t readStatusWord() override;
    std::string describe() const override { return "direct I/O"; }

private:
    explicit DirectIoBackend(int base) : m_base(base) {}
    int m_base;
};
