// The upload sequence: one pointer reset and 120 column bytes through WriteDriverRegister.
#include "core/fonts/font_upload.h"

#include "core/bus/bus.h"
#include "core/fonts/font_bits.h"
#include "core/registers/register_map.h"

void UploadFonts(Bus &bus, std::string_view fontRegister, std::string_view fontBits, int16_t driver, bool global)
{
    // One burst: a backend that sends bursts whole sends the upload at once.
    const PortBurst upload(bus, bus.state().PortAddress);
    bus.WriteDriverRegister(fontRegister, Reg::FontPointerStart, driver, global);
    for (int font = 0; font < FontLayout::FontCount; ++font)
        for (int column = 0; column < FontLayout::Columns; ++column)
            bus.WriteDriverRegister(fontRegister, view(columnByte(fontBits, font, column)), driver, global);
}
