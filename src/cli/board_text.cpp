// The virtual chips as text: what each shows, what it holds.
#include "cli/board_text.h"

#include "core/chips/chip_image.h"
#include "core/chips/chip_summary.h"
#include "core/registers/hex_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <vector>

namespace
{
// Renders chips 1 to view.count at the single instant view.nowNs, as terminal text or as JSON.
// Both forms draw their dots through the same helpers: a glyph is a set of column bytes, which
// glyphRow turns into rows of '#' and '.'. Colour is added last, to a finished row and for text
// only, so the JSON holds no escape sequences. The board is only read.
constexpr int Rows = 7;
constexpr int Columns = 5;
constexpr std::string_view Red = "\x1b[31m", Plain = "\x1b[0m";

// The I2C address of bus chip `index`: 0x50 for the first.
int i2cAddress(int index) { return 0x50 + index - 1; }

std::string heading(const BoardView &view, int driver, const ChipImage &image)
{
    const std::string where = view.spi ? "KLD7140 chain position " + std::to_string(driver)
                                       : "KLD7141 at I2C address 0x" + hexText(unsigned(i2cAddress(driver)), 2);
    return where + " (driver " + std::to_string(driver) + "), plane " + std::to_string(image.phase) + " shown";
}

// Row `row` (0 the top) of glyphs side by side, one blank between them.
std::string glyphRow(const std::vector<GlyphColumns> &glyphs, int row)
{
    std::string text;
    for (size_t g = 0; g < glyphs.size(); ++g) {
        if (g)
            text += ' ';
        // Each byte is one column with its top dot in bit 0, so a column of 0x41 lights rows 0 and
        // 6.
        for (int c = 0; c < Columns; ++c)
            text += (glyphs[g][size_t(c)] >> row) & 1 ? '#' : '.';
    }
    return text;
}

// What the four digits show: a dark digit shows no dot.
std::vector<GlyphColumns> shownDigits(const ChipImage &image)
{
    std::vector<GlyphColumns> digits;
    // A dark digit becomes an all-zero glyph rather than being skipped, which keeps the other
    // digits in their places.
    for (const DigitImage &d : image.digits)
        digits.push_back(d.lit ? d.columns : GlyphColumns{});
    return digits;
}

// The user characters (0..23) the font RAM holds with at least one dot lit.
std::vector<int> drawnUserCharacters(const LedChip &chip)
{
    std::vector<int> drawn;
    for (int code = 0; code < LedChip::UserChars; ++code) {
        const GlyphColumns columns = characterColumns(chip, uint8_t(code));
        for (uint8_t column : columns)
            if (column) {
                drawn.push_back(code);
                // Leaves only the column loop: one lit column is enough, and the code must be
                // listed once.
                break;
            }
    }
    return drawn;
}

// Writes an escape only where lit and unlit dots meet, so "..##." gets Red before the first '#'
// and Plain after the second. The blanks between glyphs count as unlit. A row that ends lit is
// closed with Plain, or the colour would run into the next line.
std::string coloured(const std::string &row)
{
    std::string text;
    bool lit = false;
    for (char c : row) {
        if ((c == '#') != lit) {
            text += lit ? Plain : Red;
            lit = !lit;
        }
        text += c;
    }
    return lit ? text + std::string(Plain) : text;
}

void addChipText(std::string &out, const LedChip &chip, const BoardView &view, int driver, bool colour)
{
    const ChipImage image = renderChip(chip, view.nowNs);
    out += heading(view, driver, image) + "\n";
    const std::vector<GlyphColumns> digits = shownDigits(image);
    for (int row = 0; row < Rows; ++row)
        out += "  " + (colour ? coloured(glyphRow(digits, row)) : glyphRow(digits, row)) + "\n";
    std::string summary = chipSummary(chip);
    // Indents each line of the summary. The min turns "no newline found" into the end of the text,
    // and a final newline adds no blank line because start then equals the size.
    for (size_t start = 0; start < summary.size();) {
        const size_t end = std::min(summary.find('\n', start), summary.size());
        out += "  " + summary.substr(start, end - start) + "\n";
        start = end + 1;
    }
    const std::vector<int> drawn = drawnUserCharacters(chip);
    if (drawn.empty()) {
        out += "  User characters: none drawn\n";
        return;
    }
    out += "  User characters drawn:\n";
    // Eight side by side, each under its number.
    for (size_t first = 0; first < drawn.size(); first += 8) {
        std::vector<GlyphColumns> glyphs;
        std::string numbers = "    ";
        for (size_t i = first; i < drawn.size() && i < first + 8; ++i) {
            glyphs.push_back(characterColumns(chip, uint8_t(drawn[i])));
            std::string number = std::to_string(drawn[i]);
            // Pads each number to a glyph's width plus the gap, six characters, so it stands over
            // its glyph: "7" gets five blanks and "12" four. The unsigned subtraction relies on
            // numbers of at most six digits.
            numbers += number + std::string(size_t(Columns + 1) - number.size(), ' ');
        }
        // Drops the padding after the last number; a digit is always present, so the search cannot
        // fail.
        out += numbers.substr(0, numbers.find_last_not_of(' ') + 1) + "\n";
        for (int row = 0; row < Rows; ++row)
            out += "    " + (colour ? coloured(glyphRow(glyphs, row)) : glyphRow(glyphs, row)) + "\n";
    }
}

QJsonArray rowsJson(const std::vector<GlyphColumns> &glyphs)
{
    QJsonArray rows;
    for (int row = 0; row < Rows; ++row)
        rows.append(QString::fromStdString(glyphRow(glyphs, row)));
    return rows;
}

QJsonArray numbers(std::initializer_list<int> values)
{
    QJsonArray array;
    for (int v : values)
        array.append(v);
    return array;
}

QJsonObject chipJson(const LedChip &chip, const BoardView &view, int driver)
{
    const ChipImage image = renderChip(chip, view.nowNs);
    QJsonObject object;
    object["driver"] = driver;
    // The key itself tells the bus: a chip has either chainPosition or i2cAddress, not both.
    if (view.spi)
        object["chainPosition"] = driver;
    else
        object["i2cAddress"] = QString::fromStdString("0x" + hexText(unsigned(i2cAddress(driver)), 2));
    object["planeShown"] = image.phase;
    object["display"] = rowsJson(shownDigits(image));
    QJsonArray digits;
    // Brightness is given for dark digits too, although their dots in "display" are blank.
    for (const DigitImage &d : image.digits)
        digits.append(QJsonObject{{"lit", d.lit}, {"brightness", d.brightness}});
    object["digits"] = digits;
    QJsonObject registers;
    // Both planes are listed whichever one is showing; planeShown tells which that is.
    for (int plane = 0; plane < 2; ++plane)
        registers[QStringLiteral("plane%1").arg(plane)] = numbers(
            {chip.digitCode(plane, 0), chip.digitCode(plane, 1), chip.digitCode(plane, 2), chip.digitCode(plane, 3)});
    registers["intensity"] = numbers({chip.intensity(0), chip.intensity(1), chip.intensity(2), chip.intensity(3)});
    registers["scanLimit"] = chip.registerValue(Reg::ScanLimit.address);
    registers["configuration"] = chip.configuration();
    registers["displayTest"] = chip.registerValue(Reg::DisplayTest.address);
    registers["fontPointer"] = chip.fontPointer();
    object["registers"] = registers;
    QJsonObject user;
    // The keys are strings, which QJsonObject sorts as text, so "10" comes before "2". With no
    // characters drawn the object is present but empty.
    for (int code : drawnUserCharacters(chip))
        user[QString::number(code)] = rowsJson({characterColumns(chip, uint8_t(code))});
    object["userCharacters"] = user;
    return object;
}
} // namespace

std::string boardText(const VirtualBoard &board, const BoardView &view, bool colour)
{
    std::string out;
    // Drivers count from 1, as the chip lookup and the headings do; a count of zero gives an empty
    // string.
    for (int driver = 1; driver <= view.count; ++driver)
        addChipText(out, board.chip(view.spi, driver), view, driver, colour);
    return out;
}

std::string boardJson(const VirtualBoard &board, const BoardView &view)
{
    QJsonArray chips;
    for (int driver = 1; driver <= view.count; ++driver)
        chips.append(chipJson(board.chip(view.spi, driver), view, driver));
    const QJsonObject document{{"chipType", view.spi ? "KLD7140" : "KLD7141"}, {"chips", chips}};
    // Indented output ends with its own newline, so the result is a complete text even when the
    // chips array is empty.
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
