// The two port operations the program uses, and the burst marks, forwarding to the installed port access.
#pragma once

#include <cstdint>

class PortAccess;

// The windows and routines call the port operations below by name, as the program always has,
// instead of being handed the port access: so main installs its one PortAccess here before any
// window exists, and this pointer is the only global the port path keeps. Without one, writes go
// nowhere and reads see every line high.
void setPortAccess(PortAccess *access);

// Writes `value` to the data register at I/O address `port`; every tap sees it.
void DlPortWritePortUchar(int32_t port, uint8_t value);
// Reads the word at `port`: low byte the register there, high byte the next one. The program
// reads PortAddress + 1, so the low byte is the status register.
uint16_t DlPortReadPortUshort(int32_t port);

// Where one burst of writes to the data register at `port` begins and ends: a register write, or a
// whole command around several. Marks nest; the backend learns only of the outermost pair.
void beginPortBurst(int32_t port);
void endPortBurst(int32_t port);

// One burst for as long as it lives.
class PortBurst
{
public:
    explicit PortBurst(int32_t port) : m_port(port) { beginPortBurst(port); }
    ~PortBurst() { endPortBurst(m_port); }
    PortBurst(const PortBurst &) = delete;
    PortBurst &operator=(const PortBurst &) = delete;

private:
    int32_t m_port;
};
