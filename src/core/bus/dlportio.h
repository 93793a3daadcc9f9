// The two port operations the program uses, and the register write that drives the chips.
#pragma once

#include <cstdint>
#include <string_view>

// Writes `value` to the data register at I/O address `port`; every tap sees it.
void DlPortWritePortUchar(int32_t port, uint8_t value);
// Reads the word at `port`: low byte the register there, high byte the next one. The program
// reads PortAddress + 1, so the low byte is the status register.
uint16_t DlPortReadPortUshort(int32_t port);

// One register write: an SPI chain frame, or I2C write transactions, as BusState selects.
// Only the character '1' counts as a one bit; missing positions are zeros.
void WriteDriverRegister(std::string_view address, std::string_view data, int16_t driver, bool global);
