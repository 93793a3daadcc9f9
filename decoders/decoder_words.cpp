// Writes the sigrok decoders' word module from the core's register table and register words.
//
// Usage: kld-decoder-words FILE... (the same module into each file)
//
// A decoder is a Python package of its own and cannot import another's module, so each gets this
// module beside its pd.py. Every text in it is the core's own for that register, value or font
// byte, so the decoders and the bench never word a write differently. Tables are kept small where
// the core's words allow it, and every shortcut is checked against the core before it is written.
#include "core/chips/led_chip.h"
#include "core/protocol/port_wiring.h"
#include "core/protocol/spi_chain_decoder.h"
#include "core/registers/register_map.h"
#include "core/registers/register_words.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A Python string literal: double-quoted, backslash, quote and control characters escaped, the
// rest (UTF-8 included) as it is.
std::string literal(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string hexByte(unsigned value)
{
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

template <typename Text> std::string tuple(int count, Text text)
{
    std::string out = "(";
    for (int i = 0; i < count; ++i)
        out += literal(text(i)) + ",\n    ";
    return out + ")";
}

// One entry per address: a single text where every value written means the same, else a tuple
// of 256 texts.
std::string meanings()
{
    std::string out = "(\n";
    for (int address = 0; address < 256; ++address) {
        std::array<std::string, 256> texts;
        bool same = true;
        for (int data = 0; data < 256; ++data) {
            texts[size_t(data)] = registerValueMeaning(uint8_t(address), uint8_t(data));
            same = same && texts[size_t(data)] == texts[0];
        }
        out += "    # " + hexByte(unsigned(address)) + "\n    ";
        if (same) {
            out += literal(texts[0]) + ",\n";
            continue;
        }
        out += "(";
        for (const std::string &t : texts)
            out += literal(t) + ", ";
        out += "),\n";
    }
    return out + ")";
}

// The pointer positions a chip's font pointer can hold: from power-up, whatever is written.
std::set<int> reachablePointers()
{
    std::set<int> seen{LedChip::FontPointerFirst};
    std::vector<int> todo{LedChip::FontPointerFirst};
    while (!todo.empty()) {
        const int p = todo.back();
        todo.pop_back();
        for (int data = 0; data < 256; ++data) {
            const int next = Reg::fontPointerAfter(uint8_t(p), uint8_t(data));
            if (seen.insert(next).second)
                todo.push_back(next);
        }
    }
    return seen;
}

struct FontWords {
    std::string module;
    bool ok = true;
    std::string problem;
};

// The font bytes. A byte that moves the pointer means the same at every position (one text per
// byte); a column's text is the position's words followed by the column's words (one text per
// position and one per column). Both shapes are checked for every reachable position; a position
// that breaks them is written out in full.
FontWords fontWords()
{
    FontWords words;
    const std::set<int> pointers = reachablePointers();
    const int first = LedChip::FontPointerFirst;
    std::ostringstream out;

    // Bytes with bit 7 set: the pointer's move and its words, at any position.
    std::array<int, 128> moveTo{};
    std::array<std::string, 128> moveText;
    for (int data = 0x80; data < 256; ++data) {
        moveTo[size_t(data - 0x80)] = Reg::fontPointerAfter(uint8_t(first), uint8_t(data));
        moveText[size_t(data - 0x80)] = fontByteMeaning(uint8_t(first), uint8_t(data));
        for (const int p : pointers)
            if (Reg::fontPointerAfter(uint8_t(p), uint8_t(data)) != moveTo[size_t(data - 0x80)]
                || fontByteMeaning(uint8_t(p), uint8_t(data)) != moveText[size_t(data - 0x80)]) {
                words.ok = false;
                words.problem = "the pointer byte " + hexByte(unsigned(data)) + " depends on the position";
                return words;
            }
    }
    out << "_POINTER_MOVES = (";
    for (const int to : moveTo)
        out << hexByte(unsigned(to)) << ", ";
    out << ")\n_POINTER_MOVE_WORDS = " << tuple(128, [&](int i) { return moveText[size_t(i)]; }) << "\n";

    // Bytes below 0x80: a column at the pointer, which then moves on by a rule of the position.
    // Each position's words are what all its columns' texts begin with; the column's words, the
    // rest, must be the same at every position.
    std::array<std::string, 128> columnText;
    std::string positions = "_POSITION_WORDS = {\n", next = "_NEXT_POINTER = {\n", full = "_FULL_ROWS = {\n";
    bool haveColumns = false;
    for (const int p : pointers) {
        std::array<std::string, 128> texts;
        for (int data = 0; data < 128; ++data) {
            texts[size_t(data)] = fontByteMeaning(uint8_t(p), uint8_t(data));
            if (Reg::fontPointerAfter(uint8_t(p), uint8_t(data)) != Reg::fontPointerAfter(uint8_t(p), 0)) {
                words.ok = false;
                words.problem = "where a column moves the pointer depends on the column";
                return words;
            }
        }
        next += "    " + hexByte(unsigned(p)) + ": " + hexByte(Reg::fontPointerAfter(uint8_t(p), 0)) + ",\n";
        size_t common = texts[0].size();
        for (const std::string &t : texts) {
            size_t n = 0;
            while (n < common && n < t.size() && t[n] == texts[0][n])
                ++n;
            common = n;
        }
        bool fits = true;
        for (int data = 0; data < 128 && fits; ++data) {
            const std::string rest = texts[size_t(data)].substr(common);
            if (!haveColumns)
                columnText[size_t(data)] = rest;
            fits = rest == columnText[size_t(data)];
        }
        haveColumns = true;
        if (fits)
            positions += "    " + hexByte(unsigned(p)) + ": " + literal(texts[0].substr(0, common)) + ",\n";
        else
            full += "    " + hexByte(unsigned(p)) + ": " + tuple(128, [&](int i) { return texts[size_t(i)]; }) + ",\n";
    }
    out << next << "}\n" << positions << "}\n" << full << "}\n";
    out << "_COLUMN_WORDS = " << tuple(128, [&](int i) { return columnText[size_t(i)]; }) << "\n";
    words.module = out.str();
    return words;
}

std::string module()
{
    const FontWords font = fontWords();
    if (!font.ok) {
        std::fprintf(stderr, "kld-decoder-words: the font words do not fit the module's shape: %s\n",
                     font.problem.c_str());
        return {};
    }
    std::ostringstream out;
    out << "# The bench's words for register writes, written at build time by kld-decoder-words from the\n"
           "# bench's own register table and words. Do not edit: the build writes it again.\n\n";

    out << "# The registers of the table, by address.\nREGISTERS = {\n";
    for (const RegisterRow &r : RegisterTable)
        out << "    " << hexByte(r.address) << ": " << literal(std::string(r.name)) << ",\n";
    out << "}\n\n";
    out << "NO_OP = " << hexByte(Reg::NoOp.address) << "\n";
    out << "INTENSITY10 = " << hexByte(Reg::Intensity10.address) << "\n";
    out << "INTENSITY32 = " << hexByte(Reg::Intensity32.address) << "\n";
    out << "SCAN_LIMIT = " << hexByte(Reg::ScanLimit.address) << "\n";
    out << "CONFIGURATION = " << hexByte(Reg::Configuration.address) << "\n";
    out << "USER_FONT = " << hexByte(Reg::UserFont.address) << "\n";
    out << "DISPLAY_TEST = " << hexByte(Reg::DisplayTest.address) << "\n";
    out << "DIGITS = (";
    for (int plane = 0; plane < 2; ++plane) {
        out << "(";
        for (int d = 0; d < Reg::Digits; ++d)
            out << hexByte(Reg::digit(plane, d).address) << ", ";
        out << "), ";
    }
    out << ")\n";
    out << "# Configuration flags.\n";
    out << "CONFIG_NORMAL = " << hexByte(ConfigBit::Normal) << "\n";
    out << "CONFIG_BLINK = " << hexByte(ConfigBit::BlinkOn) << "\n";
    out << "CONFIG_CLEAR = " << hexByte(ConfigBit::Clear) << "\n";
    out << "FONT_POINTER_FIRST = " << hexByte(LedChip::FontPointerFirst) << "\n";
    out << "# The KLD7141's 7-bit slave addresses: driver 1 at the first.\n";
    out << "FIRST_SLAVE = " << hexByte(PortWiring::I2cFirstSlave) << "\n";
    out << "# The longest chain and the most bus chips the bench drives.\nMAX_CHIPS = " << SpiChainDecoder::MaxChips
        << "\n\n";

    out << "# registerName() and registerValueMeaning() of every address and value.\n";
    out << "_NAMES = " << tuple(256, [](int a) { return registerName(uint8_t(a)); }) << "\n";
    out << "_MEANINGS = " << meanings() << "\n";
    out << "# characterName() of every character code.\n";
    out << "CHARACTERS = " << tuple(256, [](int c) { return characterName(uint8_t(c)); }) << "\n\n";
    out << "# fontByteMeaning() and fontPointerAfter().\n" << font.module << "\n";

    out << R"(
def register_name(address):
    return _NAMES[address & 0xFF]


def value_meaning(address, data):
    '''What `data` written to `address` means, as the bench says it.'''
    m = _MEANINGS[address & 0xFF]
    return m if isinstance(m, str) else m[data & 0xFF]


def font_pointer_after(pointer, data):
    '''Where a chip's font pointer stands after `data` is written to the user-defined font.'''
    if data & 0x80:
        return _POINTER_MOVES[data - 0x80]
    return _NEXT_POINTER.get(pointer, FONT_POINTER_FIRST)


def font_byte_meaning(pointer, data):
    '''A user-defined font byte written with the font pointer at `pointer`.'''
    if data & 0x80:
        return _POINTER_MOVE_WORDS[data - 0x80]
    if pointer in _FULL_ROWS:
        return _FULL_ROWS[pointer][data]
    return _POSITION_WORDS[pointer] + _COLUMN_WORDS[data]
)";
    return out.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    const std::string text = module();
    if (text.empty())
        return 1;
    for (int i = 1; i < argc; ++i) {
        std::ofstream file(argv[i], std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::fprintf(stderr, "kld-decoder-words: could not write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
