// The one register table of both chip types: name, address byte and address bit text per register.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One register the system writes. The chip model switches on `address`; the panel, the font
// upload and the demonstration pattern hand `bits` to WriteDriverRegister; the command line names
// a register by `key`.
struct RegisterRow {
    std::string_view name;
    uint8_t address;
    std::string_view bits; // the address as an eight-character bit text, most significant first
    std::string_view key; // one word, lower case: "intensity10", "digit2-plane1"
};

inline constexpr std::array<RegisterRow, 15> RegisterTable{{
    {"No-Op", 0x00, "00000000", "no-op"},
    {"Intensity10", 0x01, "00000001", "intensity10"},
    {"Intensity32", 0x02, "00000010", "intensity32"},
    {"Scan Limit", 0x03, "00000011", "scan-limit"},
    {"Configuration", 0x04, "00000100", "config"},
    {"User-defined font", 0x05, "00000101", "user-font"},
    {"Display Test", 0x07, "00000111", "test"},
    {"Digit 0 Plane 0", 0x20, "00100000", "digit0-plane0"},
    {"Digit 1 Plane 0", 0x21, "00100001", "digit1-plane0"},
    {"Digit 2 Plane 0", 0x22, "00100010", "digit2-plane0"},
    {"Digit 3 Plane 0", 0x23, "00100011", "digit3-plane0"},
    {"Digit 0 Plane 1", 0x40, "01000000", "digit0-plane1"},
    {"Digit 1 Plane 1", 0x41, "01000001", "digit1-plane1"},
    {"Digit 2 Plane 1", 0x42, "01000010", "digit2-plane1"},
    {"Digit 3 Plane 1", 0x43, "01000011", "digit3-plane1"},
}};

namespace Reg
{

// The value of an eight-character bit text ('1' is a one), for the checks below.
constexpr uint8_t bitValue(std::string_view bits)
{
    uint8_t value = 0;
    for (char c : bits)
        value = uint8_t(value << 1 | (c == '1' ? 1 : 0));
    return value;
}

// The row called `name`; a name the table does not hold does not compile.
consteval const RegisterRow &row(std::string_view name)
{
    for (const RegisterRow &r : RegisterTable)
        if (r.name == name)
            return r;
    throw "no register of that name";
}

inline constexpr const RegisterRow &NoOp = row("No-Op");
inline constexpr const RegisterRow &Intensity10 = row("Intensity10");
inline constexpr const RegisterRow &Intensity32 = row("Intensity32");
inline constexpr const RegisterRow &ScanLimit = row("Scan Limit");
inline constexpr const RegisterRow &Configuration = row("Configuration");
inline constexpr const RegisterRow &UserFont = row("User-defined font");
inline constexpr const RegisterRow &DisplayTest = row("Display Test");
inline constexpr const RegisterRow &Digit0Plane0 = row("Digit 0 Plane 0");
inline constexpr const RegisterRow &Digit0Plane1 = row("Digit 0 Plane 1");

inline constexpr int Digits = 4;
// Digit `digit` (0..3) of `plane` (0..1); a plane's digit rows follow each other in the table.
constexpr const RegisterRow &digit(int plane, int digit) { return (&(plane ? Digit0Plane1 : Digit0Plane0))[digit]; }

// The row with this key or this address; null when the table has none.
constexpr const RegisterRow *byKey(std::string_view key)
{
    for (const RegisterRow &r : RegisterTable)
        if (r.key == key)
            return &r;
    return nullptr;
}
constexpr const RegisterRow *byAddress(unsigned address)
{
    for (const RegisterRow &r : RegisterTable)
        if (r.address == address)
            return &r;
    return nullptr;
}

// Configuration flags: bit numbers, and character positions (0-based) in the 8-character text.
inline constexpr int ConfigS = 0, ConfigB = 2, ConfigE = 3, ConfigT = 4, ConfigR = 5;
constexpr int configPosition(int bit) { return 7 - bit; }

// Data with a fixed meaning: the No-Op's data, and the user-font byte that moves the font
// pointer to the first column.
inline constexpr std::string_view NoOpData = "11111111";
inline constexpr std::string_view FontPointerStart = "10000000";

// Every row's bit text spells its address, every key is one lower-case word of its own, and the
// digit rows run on without a gap.
consteval bool tableIsConsistent()
{
    for (const RegisterRow &r : RegisterTable)
        if (r.bits.size() != 8 || r.bits.find_first_not_of("01") != std::string_view::npos
            || bitValue(r.bits) != r.address || r.key.empty()
            || r.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string_view::npos
            || byKey(r.key) != &r)
            return false;
    for (int plane = 0; plane < 2; ++plane)
        for (int d = 0; d < Digits; ++d)
            if (digit(plane, d).address != digit(plane, 0).address + d)
                return false;
    return true;
}
static_assert(tableIsConsistent(), "a register's bit text must spell its address");

} // namespace Reg
