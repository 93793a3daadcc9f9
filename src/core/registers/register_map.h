// Register addresses of both chip types, as the bit strings sent to WriteDriverRegister.
#pragma once

#include <string_view>

namespace Reg
{
inline constexpr std::string_view NoOp = "00000000";
inline constexpr std::string_view Intensity10 = "00000001";
inline constexpr std::string_view Intensity32 = "00000010";
inline constexpr std::string_view ScanLimit = "00000011";
inline constexpr std::string_view Configuration = "00000100";
inline constexpr std::string_view UserFont = "00000101";
inline constexpr std::string_view DisplayTest = "00000111";
inline constexpr std::string_view DigitPlane0[4] = {"00100000", "00100001", "00100010", "00100011"};
inline constexpr std::string_view DigitPlane1[4] = {"01000000", "01000001", "01000010", "01000011"};

// Configuration flags: bit numbers, and character positions (0-based) in the 8-character text.
inline constexpr int ConfigS = 0, ConfigB = 2, ConfigE = 3, ConfigT = 4, ConfigR = 5;
constexpr int configPosition(int bit) { return 7 - bit; }

inline constexpr std::string_view NoOpData = "11111111";
inline constexpr std::string_view FontPointerStart = "10000000";
} // namespace Reg
