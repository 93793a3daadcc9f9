// Escaping and shortening input for messages, by UTF-8 characters.
#include "cli/message_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
// The length of the UTF-8 character at the start of `text`: 1 to 4, or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
size_t utf8Length(std::string_view text)
{
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // fail the comparisons below.
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    // The text must not be empty; the callers here only pass what is left while there is some.
    const uint8_t first = byte(0);
    if (first < 0x80)
        return 1;
    size_t length = 0;
    uint32_t code = 0;
    // The lead byte's high bits give the length and its low bits start the code. For C3 A9 the
    // length is 2 and the code starts as 3; the loop makes it 3 << 6 | 0x29 = 0xE9.
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        code = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        code = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        code = first & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // The smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void appendEscaped(std::string &out, uint8_t byte)
{
    static constexpr char Hex[] = "0123456789abcdef";
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case 0x1B:
        out += "\\e";
        return;
    default:
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 0xF];
    }
}

// Appends the character at the start of `text` made safe; returns how many bytes it took.
size_t appendSafe(std::string &out, std::string_view text, bool keepLineEnds)
{
    const uint8_t first = uint8_t(text[0]);
    if (first == '\n' && keepLineEnds) {
        out += '\n';
        return 1;
    }
    // The backslash is doubled only for a single piece of input. A whole message already holds
    // escapes such as \x9b, and doubling again would change them.
    if (first == '\\' && !keepLineEnds) {
        out += "\\\\";
        return 1;
    }
    const size_t length = utf8Length(text);
    // A bad byte uses up only itself, so a good character right after it is still read as one.
    if (length == 0 || first < 0x20 || first == 0x7F) {
        appendEscaped(out, first);
        return 1;
    }
    // After C2 the second byte equals the code point, so C2 9B is written as \x9b and both bytes
    // are taken.
    if (length == 2 && first == 0xC2 && uint8_t(text[1]) < 0xA0) { // U+0080..U+009F, the C1 controls
        appendEscaped(out, uint8_t(text[1]));
        return 2;
    }
    out.append(text.substr(0, length));
    return length;
}
} // namespace

// The limit counts characters of the input, not of the result: an escape of four letters uses up
// one. A text of exactly `limit` characters is shown whole.
std::string printable(std::string_view text, size_t limit)
{
    std::string out;
    size_t characters = 0;
    size_t i = 0;
    while (i < text.size() && characters < limit) {
        i += appendSafe(out, text.substr(i), false);
        ++characters;
    }
    if (i < text.size())
        out += "… (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string printablePath(std::string_view path) { return printable(path, PATH_MAX); }

std::string quote(std::string_view text)
{
    std::string out(1, '"');
    out += printable(text);
    out += '"';
    return out;
}

std::string safeMessage(std::string_view message)
{
    std::string out;
    for (size_t i = 0; i < message.size();)
        i += appendSafe(out, message.substr(i), true);
    return out;
}

// An empty text becomes '' because it would otherwise vanish from the command line.
std::string shellWord(std::string_view text)
{
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || std::string_view("_-.,:=/+@%").find(c) != std::string_view::npos;
    };
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain))
        return std::string(text);
    std::string word = "'";
    // A quote cannot stand inside single quotes, so they are closed, an escaped quote is put in
    // and they are opened again: it's becomes 'it'\''s'.
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const size_t length = utf8Length(text.substr(i));
        // A bad byte counts as one step, so the loop moves on for any input.
        i += length ? length : 1;
    }
    return count;
}
