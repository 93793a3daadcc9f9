// The USB bit-bang adapter families: which chip a USB device holds, its channels, pace setting and pin names.
#pragma once

#include "core/protocol/port_wiring.h"

#include <array>
#include <cstdint>
#include <string>

// The chip families whose eight data pins can be driven as one byte in synchronous bit-bang mode.
// Anything else with the same vendor id (older or newer chips) is listed as Unsupported.
enum class UsbChipFamily {
    Ft232R, // FT232R and FT245R (the same USB ids; the pins differ in name only)
    Ft2232D, // FT2232C/D: two channels, A and B
    Ft232H,
    Ft2232H, // two channels, A and B
    Ft4232H, // four channels, A to D
    Unsupported,
    Unknown, // an adapter not plugged in now whose family nothing remembers
};

inline constexpr uint16_t UsbAdapterVendor = 0x0403;
// Product ids the bench looks for; the family comes from the device release number (bcdDevice).
inline constexpr std::array<uint16_t, 4> UsbAdapterProducts{0x6001, 0x6010, 0x6011, 0x6014};

// The family of a device with this product id and release number (bcdDevice).
UsbChipFamily usbChipFamily(uint16_t productId, uint16_t release);
// "FT232R/FT245R", "FT2232H", …; "unsupported chip" for the rest.
std::string usbChipFamilyName(UsbChipFamily family);
// "FT232H": how a saved choice remembers the family (the FT232R's covers the FT245R); empty for
// Unsupported and Unknown, which are never remembered.
std::string usbChipFamilyKey(UsbChipFamily family);
// The family a key names; Unknown for any other text.
UsbChipFamily usbChipFamilyFromKey(const std::string &key);
// How many bit-bang channels (A, B, …) the family has; 0 when unsupported or unknown.
int usbChannelCount(UsbChipFamily family);
// The value handed to the library's baud-rate call once bit-bang mode is on, for about one byte
// per microsecond on the pins (see the .cpp for the figures and where they come from).
int usbBitBangBaudSetting(UsbChipFamily family);

// What the family's pins drive and take, against the chips' supply V+.
enum class UsbPinLevel {
    Fixed3V3, // 3.3 V outputs, inputs that take 5 V (the H-series chips)
    Vccio, // the level of the chip's VCCIO pin, as the board wires it (3.3 V or 5 V): the R and D chips
    Unknown,
};
UsbPinLevel usbPinLevel(UsbChipFamily family);

// The wiring: the data bits the port writes drive pins 0–4, the BLINK input is pin 6, the same
// bit as BLINK in the parallel port's status byte, so a pin sample needs no rearranging.
inline constexpr uint8_t UsbOutputPins = PortWiring::DataLinesMask;
inline constexpr uint8_t UsbBlinkPin = PortWiring::BlinkMask;

// The adapter's name for data bit `bit` on `channel` (0 = A): "ADBUS3", "TXD (FT245R: D0)";
// "GND" for bit -1.
std::string usbPinName(UsbChipFamily family, int channel, int bit);
