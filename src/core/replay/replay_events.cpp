// The replay's writes and faults in the bench's words.
#include "core/replay/replay_events.h"

#include "core/protocol/port_wiring.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_words.h"
#include "core/replay/channel_mapping.h"
#include "core/replay/replay_time.h"

#include <array>

namespace
{
std::string padded(std::string text, size_t width)
{
    // Text already at or past the width goes out whole, so a long name pushes its line's later
    // columns right instead of being cut.
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

// The driver number is the address's place counted from I2cFirstSlave, starting at 1: 0x52 gives
// "0x52 (driver 3)". Addresses outside those sixteen, which the other-device fault can carry, show
// as bare hex.
std::string addressText(uint8_t address)
{
    std::string text = "0x" + hexText(address, 2);
    const int driver = address - PortWiring::I2cFirstSlave + 1;
    if (driver >= 1 && driver <= 16)
        text += " (driver " + std::to_string(driver) + ")";
    return text;
}

std::string lineName(uint8_t role)
{
    // Indexed by the Role's value, so the order must follow that enum. The array's size is
    // RoleCount: a name too many does not compile, but a missing one does and would print as empty
    // text.
    static constexpr std::array<std::string_view, RoleCount> Names{"CLK", "DIN", "LOAD", "SCL", "SDA", "BLINK"};
    return role < Names.size() ? std::string(Names[role]) : "a line";
}

std::string bits(uint32_t n) { return std::to_string(n) + (n == 1 ? " bit" : " bits"); }
} // namespace

// Chips count from 1 on both sides; on the bus, chip 3 becomes 0x50 + 3 - 1 = 0x52. The number is
// not range-checked here, so the caller passes a chip that exists.
std::string chipText(ChipGroup bus, int chip)
{
    if (bus == ChipGroup::Chain)
        return "chip " + std::to_string(chip);
    return "0x" + hexText(unsigned(PortWiring::I2cFirstSlave + chip - 1), 2) + " (driver " + std::to_string(chip) + ")";
}

std::string valueText(const ReplayWrite &write)
{
    // What a font byte means depends on where the font pointer stood as the write arrived, so that
    // register is explained from fontPointerBefore. For the others the address and data are
    // enough.
    const std::string meaning = write.address == Reg::UserFont.address
                                    ? fontByteMeaning(write.fontPointerBefore, write.data)
                                    : registerValueMeaning(write.address, write.data);
    return "0x" + hexText(write.data, 2) + " " + meaning;
}

// The value comes last and unpadded, since its length varies freely and nothing has to line up
// after it.
std::string writeText(const ReplayWrite &write)
{
    // Widest chip: "0x5F (driver 16)"; widest register name: "User-defined font".
    return padded(chipText(write.bus, write.chip), 16) + "  " + padded(registerName(write.address), 17) + "  "
           + valueText(write);
}

std::string_view faultKindName(FaultKind kind)
{
    // One name per kind, in the enum's order: a kind without one would not compile.
    static constexpr std::string_view Names[]{"frame not whole words",
                                              "frame for another chain length",
                                              "frame too long",
                                              "empty frame",
                                              "clock idles high",
                                              "DIN with the clock rise",
                                              "glitch",
                                              "I2C read",
                                              "I2C NACK",
                                              "I2C other device",
                                              "START in a byte",
                                              "STOP in a byte",
                                              "I2C write length"};
    // Names has no stated size, so its length is the number of texts written above. The check
    // compares that number alone: kinds put in another order need their names moved by hand.
    static_assert(std::size(Names) == FaultKindCount);
    return Names[size_t(kind)];
}

// `count` changes its meaning with the kind: bits, words, ticks, or the number or position of
// bytes. A new kind has to fill `count` in the unit its sentence here reads.
std::string faultText(const ReplayFault &f, const TimeUnit &unit, bool sampled)
{
    switch (f.kind) {
    case FaultKind::FrameNotWholeWords:
        // The bit count is split by the 16-bit word: 35 bits read as 2 whole words and 3 bits
        // over.
        return "LOAD rose in the middle of a word: the frame holds " + bits(f.count) + ", "
               + std::to_string(f.count / 16) + " whole 16-bit words and " + bits(f.count % 16)
               + " over; the chips latch what their shift "
                 "registers hold";
    case FaultKind::FrameChainLength:
        // Which end of the chain suffers depends on the direction: with 4 chips, 5 words push the
        // first one out, while 3 words leave a chip with what was shifted into it.
        return "a frame of " + std::to_string(f.count) + " words where the chain has " + std::to_string(f.expected)
               + (f.expected == 1 ? " chip" : " chips")
               + (f.count > f.expected ? ": the first words shifted off the end of the chain"
                                       : ": the chips beyond its words took what was shifted into them");
    case FaultKind::FrameTooLong:
        return "a frame of " + bits(f.count) + ", more than 16 chips take: the first words shifted off the end";
    case FaultKind::EmptyFrame:
        return "LOAD pulsed with no bit clocked in: the chips latch what their shift registers hold again";
    case FaultKind::ClockIdlesHigh:
        return "the clock was high as LOAD fell: it idles high, where the chips expect it low";
    case FaultKind::DinWithClock:
        // `sampled` picks the wording only. The unit's length is told because it bounds what can
        // be known: at 24 MHz two edges less than 41.7 ns apart may share a sample.
        return "DIN changed in the same " + std::string(sampled ? "sample" : "time step")
               + " as the clock rose: the capture cannot tell whether DIN was set up in time at " + unitText(unit)
               + (sampled ? " a sample" : " a step") + " (the new level is taken)";
    case FaultKind::Glitch:
        // The length is kept in ticks and turned into time only here: 3 ticks of a 1 us unit read
        // "3 us".
        return "a glitch on " + lineName(f.line) + ": " + (f.level ? "high" : "low") + " for "
               + durationText(double(f.count) * unitSeconds(unit));
    case FaultKind::I2cRead:
        return "a read from " + addressText(f.address) + ": the chips take only writes";
    case FaultKind::I2cNack:
        // Byte 0 is the address byte, and its missing acknowledge means that no chip is there.
        // Later bytes are told counting the address as the first, so `count` 1 reads "byte 2".
        return f.count == 0 ? "no chip answered at " + addressText(f.address) + " (no acknowledge)"
                            : addressText(f.address) + " did not acknowledge byte " + std::to_string(f.count + 1)
                                  + " of the write";
    case FaultKind::I2cOtherDevice:
        return "a transaction to " + addressText(f.address) + ", another device's address (counted, not decoded)";
    case FaultKind::I2cStartInByte:
        return "START after " + bits(f.count) + " of a byte: the byte is lost";
    case FaultKind::I2cStopInByte:
        return "STOP after " + bits(f.count) + " of a byte: the byte is lost";
    case FaultKind::I2cWriteLength:
        // Two bytes make a proper write and are no fault, so below 2 means the data byte (or both)
        // is missing and the other branch means bytes too many.
        return "a write of " + std::to_string(f.count) + (f.count == 1 ? " byte" : " bytes") + " to "
               + addressText(f.address)
               + (f.count < 2 ? ": no register written (a write is the register and one data byte)"
                              : ": the chip takes the register and one data byte, the rest is dropped");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new kind lacks its sentence.
    return {};
}
