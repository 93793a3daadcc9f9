// Decoded bytes of a command's port writes, placed under the write indices that carried them.
#pragma once

#include "core/protocol/wire_levels.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TraceLabel {
    enum Lane { Spi, I2c };
    Lane lane = Spi;
    size_t first = 0; // index of the write where the item begins
    size_t last = 0; // and where it ends (inclusive)
    std::string text;
    bool operator==(const TraceLabel &) const = default;
};

// Reads the writes through the chips' own edge decoders (SPI bits on rising clock edges while
// chip select is low, I2C bits on rising SCL, START/STOP on SDA edges while SCL is high) and labels
// what they carry:
// - SPI: each 16-bit word with the chain position that takes it at the chip-select rise and its
//   address and data ("SPI 2: 20 53"); a frame cut short labels its words without position and
//   leftover bits as "n bits".
// - I2C: "START", the slave byte ("0x50 W"), "reg 20", "data 53", further "data" bytes, the
//   acknowledge clock ("ACK" with SDA low, "NAK" high) and "STOP". Within a transaction the items
//   follow each other without gaps: a byte from the write after START or the last acknowledge to
//   its eighth rising clock, an acknowledge up to its rising clock, STOP up to the data rise.
// `before` is the data register before the first write.
std::vector<TraceLabel> annotateCommand(const uint8_t *values, size_t count, uint8_t before,
                                        const LineMasks &masks = {});
