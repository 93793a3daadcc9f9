// The interface every port backend implements: write the data register, read the status word.
#pragma once

#include <cstdint>
#include <string>

// Why no real port serves an address. Kept with the backend choice so the user can be told.
enum class PortFailure {
    None, // a real port serves the address
    NoPort, // no parallel port at that address (or no port at all)
    NoDriver, // the kernel has the port but no ppdev device node (module not loaded)
    PermissionDenied, // the device exists but this user may not open it
    Busy, // another driver (usually lp) holds the port
    NotAPort, // the device node is not a parallel port
    Lost, // the port worked, then a write failed (device gone)
    Other, // anything else; the system's reason is in the detail
};

class PortBackend
{
public:
    virtual ~PortBackend() = default;
    // Writes one byte to the data register.
    virtual void writeData(uint8_t value) = 0;
    // Low byte: status register; high byte: control register.
    virtual uint16_t readStatusWord() = 0;
    // False once a write or read has failed; the port layer then chooses again.
    virtual bool healthy() const { return true; }
    // "ppdev /dev/parport0", "direct I/O", "simulated": for the status line.
    virtual std::string describe() const = 0;
};
