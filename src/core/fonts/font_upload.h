// Sends the whole font store to the chips' user-defined font register.
#pragma once

#include <cstdint>
#include <string_view>

class Bus;

// 121 register writes on `bus`: the font pointer reset "10000000", then the column bytes of font 0
// column 0 to font 23 column 4, each to `driver` with the given global flag, as one burst on the
// port. Nothing is read back.
void UploadFonts(Bus &bus, std::string_view fontRegister, std::string_view fontBits, int16_t driver, bool global);
