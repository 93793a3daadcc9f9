// Fuzzes the font file reader: any bytes, fed whole or in pieces, keep the store 840 characters.
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    // A store as the panel's start leaves it, with a few lit and odd characters.
    std::string whole = blankFontBits();
    for (size_t i = 0; i < whole.size(); i += 13)
        whole[i] = i % 2 ? '1' : 'x';
    std::string pieces = whole;

    applyFontFileText(bytes, whole);
    require(whole.size() == FontLayout::PixelCount);

    // Feeding the same bytes in pieces whose sizes the input itself chooses gives the same store.
    FontFileReader reader(pieces);
    size_t pos = 0;
    while (pos < size) {
        const size_t step = 1 + data[pos] % 23;
        const size_t n = step < size - pos ? step : size - pos;
        reader.feed(bytes.substr(pos, n));
        pos += n;
    }
    reader.finish();
    require(pieces == whole);

    normalizeFontBits(whole);
    for (char c : whole)
        require(c == '0' || c == '1');

    return 0;
}
