// Fake processor port I/O (ioperm, inb, outb), so every direct-I/O outcome can be produced without an x86 port or the privilege.
#pragma once

#include "core/ports/direct_io/port_io.h"

#include <cstdint>
#include <map>
#include <vector>

// What the fake ports answer; a test sets what it wants. Reset with `fakePortIo() = {}`.
struct FakePortIoState {
    bool available = true; // the processor has I/O ports
    int iopermErrno = 0; // ioperm fails with this
    std::map<uint16_t, uint8_t> registers; // what inb reads at each port; absent: 0xFF, as nothing answers
    std::vector<uint8_t> written; // every byte outb wrote
    std::vector<unsigned long> granted; // the first port of every access granted and not given back
    int ioperms = 0; // ioperm calls
};
FakePortIoState &fakePortIo();
PortIo &fakePortIoCalls();

// A port at `base` as the fake answers it: its data register reads 0x02 (not 0xFF), its status
// register `status`.
void addFakeIoPort(uint16_t base, uint8_t status = 0x78);
