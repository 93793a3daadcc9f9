// The interface every port backend implements: data writes, status reads, burst marks, its own failure reason.
#pragma once

#include "core/registers/hex_text.h"

#include <cstdint>
#include <string>

// The kind of reason no real port serves an address. The words the user reads come from the
// backend; the kind lets the port layer decide whether the next backend in the list may try.
enum class PortFailure {
    None, // a real port serves the address
    NoPort, // this backend finds no port at that address
    NoDriver, // the port exists but the driver this backend needs is missing
    PermissionDenied, // the device exists but this user may not open it
    Busy, // another driver or program holds the port
    NotAPort, // the device found is not a parallel port
    Lost, // the port worked, then a write or read failed
    Other, // anything else; the backend's reason says what
};

// Whether a later backend in the list may try an address after this failure. Only when the first
// found nothing to use: a port that exists but is held, forbidden or broken must not be reached
// another way behind its owner's back.
inline bool lettingOthersTry(PortFailure failure)
{
    return failure == PortFailure::NoPort || failure == PortFailure::NoDriver;
}

// "0x378": how addresses appear in the texts the backends and the port layer write.
inline std::string portAddressText(int32_t base) { return "0x" + hexText(unsigned(base)); }

class PortBackend
{
public:
    virtual ~PortBackend() = default;
    // Writes one byte to the data register.
    virtual void writeData(uint8_t value) = 0;
    // Low byte: status register; high byte: control register.
    virtual uint16_t readStatusWord() = 0;
    // One burst (a register write, or a longer command around several) begins and ends: a backend
    // that can send many writes at once may hold the writes between the marks and send them at
    // the end, in order. Marks never nest here: the port layer passes only the outermost ones.
    virtual void beginBurst() {}
    virtual void endBurst() {}
    // False once a write, read or burst has failed; the port layer then uses the simulated port.
    virtual bool healthy() const { return true; }
    // Why it stopped serving, with the remedy, in plain words; asked once healthy() is false.
    virtual std::string failureReason() const { return "the port stopped working."; }
    // "ppdev /dev/parport0", "direct I/O", "simulated": for the status line.
    virtual std::string describe() const = 0;
};
