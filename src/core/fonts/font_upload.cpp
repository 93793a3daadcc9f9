// The upload sequence: one pointer reset and 120 column bytes through WriteDriverRegister.
#include "core/fonts/font_upload.h"

#include "core/bus/bus_state.h"
#include "core/bus/dlportio.h"
#include "core/bus/write_driver_register.h"
#include "core/fonts/font_bits.h"
#include "core/registers/register_map.h"

void UploadFonts(std::string_view fontRegister, std::string_view fontBits, int16_t driver, bool global)
{
    // One burst: a backend that sends bursts whole sends the upload at once.
    const PortBurst upload(busState().PortAddress);
    WriteDriverRegister(fontRegister, Reg::FontPointerStart, driver, global);
    for (int font = 0; font < FontLayout::FontCount; ++font)
        for (int column = 0; column < FontLayout::Columns; ++column)
            WriteDriverRegister(fontRegister, view(columnByte(fontBits, font, column)), driver, global);
}
