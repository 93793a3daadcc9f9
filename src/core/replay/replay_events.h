// What a replay finds in a capture: the register writes the chips take and the frame faults, each with its time.
#pragma once

#include "core/replay/capture_stream.h"

#include <cstdint>
#include <string>

// Which chips a write reached: the KLD7140 chain or the KLD7141 bus.
enum class ChipGroup : uint8_t { Chain, I2c };

// One register write one chip takes. The chain's No-Op words (the words for the other chips of a
// frame) are not listed; every I2C write is.
struct ReplayWrite {
    int64_t time = 0; // in the capture's unit: when the chip took it (LOAD rose, or the data byte's acknowledge)
    ChipGroup bus = ChipGroup::Chain;
    uint8_t chip = 1; // chain position, or bus chip 1..16 (I2C address 0x50 + chip - 1)
    uint8_t address = 0;
    uint8_t data = 0;
    uint8_t fontPointerBefore = 0; // the chip's font pointer as the write found it
    bool operator==(const ReplayWrite &) const = default;
};

// The faults a replay tells. None stops it.
enum class FaultKind : uint8_t {
    FrameNotWholeWords, // LOAD rose in the middle of a word: `count` bits
    FrameChainLength, // a frame of `count` words where the chain has `expected` chips
    FrameTooLong, // more than 16 chips' words: `count` bits
    EmptyFrame, // LOAD pulsed with no bit clocked in
    ClockIdlesHigh, // the clock was high as LOAD fell
    DinWithClock, // DIN changed in the same sample (time step) as a clock rise
    Glitch, // a pulse on `line` (a Role) shorter than --glitch: `count` ticks long, `level` its level
    I2cRead, // a read from chip address `address`
    I2cNack, // no acknowledge at chip address `address` for byte `count` (0 the address byte)
    I2cOtherDevice, // a transaction to another device's address `address` (counted, not decoded)
    I2cStartInByte, // START after `count` bits of a byte
    I2cStopInByte, // STOP after `count` bits of a byte
    I2cWriteLength, // a write to chip address `address` of `count` bytes after the address, not 2
};
inline constexpr int FaultKindCount = 13;

struct ReplayFault {
    int64_t time = 0; // in the capture's unit
    FaultKind kind = FaultKind::FrameNotWholeWords;
    uint8_t line = 0; // Glitch: the Role of the line
    uint8_t level = 0; // Glitch: 1 for a high pulse
    uint8_t address = 0; // I2C faults: the 7-bit address
    uint32_t count = 0;
    uint32_t expected = 0;
    bool operator==(const ReplayFault &) const = default;
};

// "chip 3" for a chain position, "0x52 (driver 3)" for a bus chip.
std::string chipText(ChipGroup bus, int chip);
// A write in plain words without its time: "chip 3  Digit 1 Plane 0  0x41 'A'", its parts padded
// so lines of writes align.
std::string writeText(const ReplayWrite &write);
// The value and its meaning alone: "0x41 'A'", "0x85 font pointer to character 1, column 0".
std::string valueText(const ReplayWrite &write);
// A fault in plain words, without its time; `unit` words the same-sample fault and glitch lengths.
std::string faultText(const ReplayFault &fault, const TimeUnit &unit, bool sampled);
// A short name of the kind for counts and JSON: "frame not whole words", "I2C NACK".
std::string_view faultKindName(FaultKind kind);
