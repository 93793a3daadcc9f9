// Chip families of the USB bit-bang adapters: recognising them, their pace setting and their pin names.
#include "core/ports/usb_bitbang/adapter_family.h"

UsbChipFamily usbChipFamily(uint16_t productId, uint16_t release)
{
    // The release number tells the chips behind one product id apart: 0x0600 R, 0x0500 2232C/D,
    // 0x0700 2232H, 0x0800 4232H, 0x0900 232H (0x0200/0x0400 are the older AM/BM chips, which
    // have no synchronous bit-bang mode).
    switch (release) {
    case 0x0600:
        return productId == 0x6001 ? UsbChipFamily::Ft232R : UsbChipFamily::Unsupported;
    case 0x0500:
        return productId == 0x6010 ? UsbChipFamily::Ft2232D : UsbChipFamily::Unsupported;
    case 0x0700:
        return productId == 0x6010 ? UsbChipFamily::Ft2232H : UsbChipFamily::Unsupported;
    case 0x0800:
        return productId == 0x6011 ? UsbChipFamily::Ft4232H : UsbChipFamily::Unsupported;
    case 0x0900:
        return productId == 0x6014 ? UsbChipFamily::Ft232H : UsbChipFamily::Unsupported;
    default:
        return UsbChipFamily::Unsupported;
    }
}

std::string usbChipFamilyName(UsbChipFamily family)
{
    switch (family) {
    case UsbChipFamily::Ft232R:
        return "FT232R/FT245R";
    case UsbChipFamily::Ft2232D:
        return "FT2232D";
    case UsbChipFamily::Ft232H:
        return "FT232H";
    case UsbChipFamily::Ft2232H:
        return "FT2232H";
    case UsbChipFamily::Ft4232H:
        return "FT4232H";
    case UsbChipFamily::Unsupported:
        break;
    case UsbChipFamily::Unknown:
        return "adapter";
    }
    return "unsupported chip";
}

namespace
{
constexpr UsbChipFamily kRemembered[] = {UsbChipFamily::Ft232R, UsbChipFamily::Ft2232D, UsbChipFamily::Ft232H,
                                         UsbChipFamily::Ft2232H, UsbChipFamily::Ft4232H};
}

std::string usbChipFamilyKey(UsbChipFamily family)
{
    if (family == UsbChipFamily::Ft232R)
        return "FT232R";
    return usbChannelCount(family) > 0 ? usbChipFamilyName(family) : std::string();
}

UsbChipFamily usbChipFamilyFromKey(const std::string &key)
{
    for (const UsbChipFamily family : kRemembered)
        if (!key.empty() && key == usbChipFamilyKey(family))
            return family;
    return UsbChipFamily::Unknown;
}

UsbPinLevel usbPinLevel(UsbChipFamily family)
{
    switch (family) {
    case UsbChipFamily::Ft232H:
    case UsbChipFamily::Ft2232H:
    case UsbChipFamily::Ft4232H:
        return UsbPinLevel::Fixed3V3;
    case UsbChipFamily::Ft232R:
    case UsbChipFamily::Ft2232D:
        return UsbPinLevel::Vccio;
    case UsbChipFamily::Unsupported:
    case UsbChipFamily::Unknown:
        break;
    }
    return UsbPinLevel::Unknown;
}

int usbChannelCount(UsbChipFamily family)
{
    switch (family) {
    case UsbChipFamily::Ft232R:
    case UsbChipFamily::Ft232H:
        return 1;
    case UsbChipFamily::Ft2232D:
    case UsbChipFamily::Ft2232H:
        return 2;
    case UsbChipFamily::Ft4232H:
        return 4;
    case UsbChipFamily::Unsupported:
    case UsbChipFamily::Unknown:
        break;
    }
    return 0;
}

// The pace. In bit-bang mode the chip's baud-rate generator clocks the bytes, faster than the
// serial baud rate it would give:
// - FT232R/FT245R and FT2232D (3 MHz reference): one byte per 1/16 baud period, i.e. 16 × the baud
//   rate (48 MHz / divisor). Source: the vendor's bit-bang application note for the R chips
//   ("16 times the baud rate"); the pyftdi driver uses the same ratio (BITBANG_BAUDRATE_RATIO_BASE
//   = 16).
// - FT232H, FT2232H, FT4232H: libftdi always picks the 12 MHz reference of these chips for bit-bang
//   rates, and then a byte goes out every 1/5 baud period, i.e. 5 × the baud rate (60 MHz /
//   divisor). Sources: pyftdi's BITBANG_BAUDRATE_RATIO_HIGH = 5, and a logic-analyser measurement
//   on an FT4232H reported on the libftdi mailing list (200000 baud gave 1 MHz of bytes).
// - libftdi multiplies the rate it is given by 4 when bit-bang mode is already on (ftdi.c,
//   ftdi_set_baudrate), so the values below are what we hand it after switching the mode:
//   R/D: 15625 × 4 = 62500 baud → 16 × 62500 = 1.0 MHz; H: 50000 × 4 = 200000 baud → 5 × 200000
//   = 1.0 MHz. Both divisors are whole numbers (48 and 60), so libftdi accepts them exactly.
// Reports on the R chips differ (the libftdi list also saw 4 × the baud rate there); if a chip
// runs slower than 1 MHz, the chips are only driven more slowly, which both buses allow. These
// figures have not been checked against a real adapter here.
int usbBitBangBaudSetting(UsbChipFamily family)
{
    switch (family) {
    case UsbChipFamily::Ft232R:
    case UsbChipFamily::Ft2232D:
        return 15625;
    case UsbChipFamily::Ft232H:
    case UsbChipFamily::Ft2232H:
    case UsbChipFamily::Ft4232H:
        return 50000;
    case UsbChipFamily::Unsupported:
    case UsbChipFamily::Unknown:
        break;
    }
    return 0;
}

std::string usbPinName(UsbChipFamily family, int channel, int bit)
{
    if (bit < 0)
        return "GND";
    if (bit > 7)
        return {};
    if (family == UsbChipFamily::Ft232R) {
        // In bit-bang mode the FT232R's serial pins carry the data bits in this order; the FT245R
        // names them D0–D7.
        static const char *const serialNames[8] = {"TXD", "RXD", "RTS#", "CTS#", "DTR#", "DSR#", "DCD#", "RI#"};
        return std::string(serialNames[bit]) + " (FT245R: D" + char('0' + bit) + ")";
    }
    // The other families name the pins of channel A ADBUS0–7, of B BDBUS0–7, and so on.
    return std::string(1, char('A' + channel)) + "DBUS" + char('0' + bit);
}
