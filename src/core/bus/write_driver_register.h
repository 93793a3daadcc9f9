// The register write that drives the chips: one SPI chain frame, or I2C write transactions.
#pragma once

#include <cstdint>
#include <string_view>

// One register write, as BusState selects: an SPI chain frame, or one I2C write transaction per
// addressed chip. Each frame and each transaction is one burst on the port. Only the character
// '1' counts as a one bit; missing positions are zeros.
void WriteDriverRegister(std::string_view address, std::string_view data, int16_t driver, bool global);
