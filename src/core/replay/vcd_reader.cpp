// The VCD reader: header (scopes, variables, timescale, the writer), then timestamps and value changes.
#include "core/replay/vcd_reader.h"

#include "core/replay/reader_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{

constexpr std::array<bool, 256> makeSpaceTable()
{
    std::array<bool, 256> t = {};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kSpace = makeSpaceTable();
// The cast matters where char is signed: a byte above 127 would otherwise index before the table.
inline bool isSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// Identifiers of one or two characters from '!' to '~' have a slot in the table.
constexpr int kFirstIdChar = '!', kIdChars = '~' - '!' + 1;
// 94 single characters plus 94 * 94 pairs, 8930 slots in all.
constexpr size_t kShortIdSlots = kIdChars + kIdChars * kIdChars;

// Single characters take slots 0 to 93 and pairs the ones after: "!" is 0, "~" is 93, "!!" is 94
// and "\"#" is 94 + 1 * 94 + 2 = 190. An empty or longer identifier, or one with a character
// outside the range, gives -1 and belongs in m_longIds.
inline int shortIdSlot(std::string_view id)
{
    auto in = [](char c) { return c >= kFirstIdChar && c <= '~'; };
    if (id.size() == 1 && in(id[0]))
        return id[0] - kFirstIdChar;
    if (id.size() == 2 && in(id[0]) && in(id[1]))
        return kIdChars + (id[0] - kFirstIdChar) * kIdChars + (id[1] - kFirstIdChar);
    return -1;
}

// A level character of a value; false for one that is none.
inline bool levelOf(char c, Level *level)
{
    // *level is written only when the character is a level, so a caller's default survives a false
    // return.
    switch (c) {
    case '0':
    case 'l':
    case 'L':
        *level = Level::Low;
        return true;
    case '1':
    case 'h':
    case 'H':
        *level = Level::High;
        return true;
    case 'x':
    case 'X':
    case 'u':
    case 'U':
    case 'w':
    case 'W':
    case '-':
        *level = Level::Unknown;
        return true;
    case 'z':
    case 'Z':
        *level = Level::Released;
        return true;
    default:
        return false;
    }
}

bool isScalarStart(char c)
{
    Level l;
    return levelOf(c, &l);
}

// The header's keywords that only a VCD starts with.
constexpr std::string_view kHeaderKeywords[] = {"$date", "$version", "$timescale",      "$scope",
                                                "$var",  "$comment", "$enddefinitions", "$upscope"};

} // namespace

// The buffer has room for a full block behind the unfinished word that refill() carries over,
// which token() keeps shorter than MaxTokenBytes. A slot of -1 in m_shortIds means that no
// variable has that identifier.
VcdReader::VcdReader(std::unique_ptr<InputBlocks> input)
    : m_input(std::move(input)), m_buffer(new char[InputBlocks::BlockBytes + VcdLimits::MaxTokenBytes + 1]),
      m_shortIds(kShortIdSlots, -1)
{
    m_header.format = "VCD";
    m_header.unit = {1, 1'000'000'000}; // 1 ns where the file names no timescale
}

// The first word starting with '$' decides. Up to MaxLeadingWords plain words may come before it,
// the same allowance readHeader() makes, so a file accepted here is not refused there for its
// leading text. A keyword cut off at the end of `start` does not match.
bool VcdReader::looksLike(std::string_view start)
{
    size_t words = 0;
    size_t i = 0;
    while (i < start.size() && words <= VcdLimits::MaxLeadingWords) {
        while (i < start.size() && isSpace(start[i]))
            ++i;
        const size_t from = i;
        while (i < start.size() && !isSpace(start[i]))
            ++i;
        // Only blanks were left; without this, word[0] below would read an empty word.
        if (i == from)
            break;
        const std::string_view word = start.substr(from, i - from);
        if (word[0] == '$')
            return std::find(std::begin(kHeaderKeywords), std::end(kHeaderKeywords), word) != std::end(kHeaderKeywords);
        ++words;
    }
    return false;
}

std::unique_ptr<VcdReader> VcdReader::open(std::unique_ptr<InputBlocks> input, CaptureProblem *problem)
{
    std::unique_ptr<VcdReader> reader(new VcdReader(std::move(input)));
    if (reader->readHeader())
        return reader;
    if (problem) {
        // A header can fail with no problem recorded: failEnded() stays silent when the input was
        // stopped, so that case gets its own text here.
        if (reader->m_problem)
            *problem = *reader->m_problem;
        else
            *problem = {"stopped before the VCD header was read", reader->m_line, 0};
    }
    return nullptr;
}

// Blames the line of the last word read. Callers that read on through several words save the line
// of the first one and use failAt() instead.
bool VcdReader::fail(std::string reason) { return failAt(std::move(reason), m_tokenLine); }

bool VcdReader::failAt(std::string reason, uint64_t line)
{
    // The first problem wins, since later ones tend to follow from it. The result is false in
    // either case, so callers can return it directly.
    if (!m_problem)
        m_problem = CaptureProblem{std::move(reason), line, 0};
    return false;
}

// Called when token() gave no word. A problem token() has already recorded is kept, and a stopped
// input is not reported as a truncated file.
bool VcdReader::failEnded(std::string_view where)
{
    if (m_problem || stopped())
        return false;
    return failAt("the VCD ends " + std::string(where), m_line);
}

// Moves the bytes from `keepFrom` on to the buffer's start and reads up to one block behind them.
// With keepFrom = 100, m_pos = 100 and m_end = 104, four bytes are kept, m_pos becomes 0 and new
// data lands at offset 4. `keepFrom` must not exceed m_pos, or the unsigned subtraction wraps.
// Views into the buffer from earlier token() calls no longer hold afterwards.
bool VcdReader::refill(size_t keepFrom)
{
    const size_t kept = m_end - keepFrom;
    if (kept && keepFrom)
        std::memmove(m_buffer.get(), m_buffer.get() + keepFrom, kept);
    m_pos -= keepFrom;
    m_end = kept;
    const size_t n = m_input->read(m_buffer.get() + kept, InputBlocks::BlockBytes);
    m_end += n;
    // A read of nothing is final, whether the input ran out or failed; only the failure is
    // recorded as a problem.
    if (n == 0) {
        m_inputEnded = true;
        if (m_input->status() == InputBlocks::Status::Failed)
            failAt(m_input->errorText(), m_line);
    }
    return n > 0;
}

// Finds the next blank-separated word and counts lines on the way. `word` points into m_buffer, so
// it holds only until the next call, which may refill. With `mayPause`, Pause comes back instead
// of reading more input; m_pos then stays at the start of the unfinished word, and the next call
// scans it again from there.
VcdReader::Next VcdReader::token(std::string_view &word, bool mayPause)
{
    bool inLongWord = false;
    for (;;) {
        if (!inLongWord) {
            while (m_pos < m_end && isSpace(m_buffer[m_pos])) {
                if (m_buffer[m_pos] == '\n')
                    ++m_line;
                ++m_pos;
            }
            if (m_pos == m_end) {
                if (m_inputEnded || m_problem)
                    return Next::End;
                if (mayPause)
                    return Next::Pause;
                refill(m_end);
                continue;
            }
            // Set once per word, at its start, so that errors name the line where the word begins.
            m_tokenLine = m_line;
        }
        const char *buf = m_buffer.get();
        size_t p = m_pos;
        while (p < m_end && !isSpace(buf[p]))
            ++p;
        // A word that touches the end of the buffer may go on in the next block, so it counts as
        // whole only when a blank follows or the input has ended.
        if (p < m_end || m_inputEnded) {
            if (inLongWord) {
                // The end of a word that was too long to keep: never a keyword.
                m_pos = p;
                m_longWord = true;
                word = {};
                return Next::Token;
            }
            m_longWord = false;
            word = std::string_view(buf + m_pos, p - m_pos);
            m_pos = p;
            return Next::Token;
        }
        // The word runs on past what has been read.
        if (inLongWord || p - m_pos >= VcdLimits::MaxTokenBytes) {
            // Only skipSection() and sectionText() allow long words, for free text such as
            // comments; elsewhere a word this long is an error.
            if (!m_allowLong) {
                fail("a word longer than " + std::to_string(VcdLimits::MaxTokenBytes)
                     + " characters (an identifier, name or value cannot be that long)");
                return Next::End;
            }
            inLongWord = true;
            m_pos = m_end; // dropped: only its end is looked for
            refill(m_end);
            continue;
        }
        if (mayPause)
            return Next::Pause;
        // The piece from m_pos on is shorter than MaxTokenBytes here, which keeps it and a whole
        // new block within the buffer.
        refill(m_pos);
    }
}

// Expects the section's keyword to have been read already and consumes everything through $end.
// m_allowLong has to be cleared on both ways out, or later identifiers and values would escape the
// length limit.
bool VcdReader::skipSection()
{
    m_allowLong = true;
    std::string_view w;
    for (;;) {
        if (token(w, false) != Next::Token) {
            m_allowLong = false;
            return failEnded("inside a section that has no $end");
        }
        if (!m_longWord && w == "$end")
            break;
    }
    m_allowLong = false;
    return true;
}

// Joins the section's words with single blanks, whatever blanks or line breaks stood between them.
// The section is read to its $end even when the text is full.
bool VcdReader::sectionText(std::string *text, size_t maxBytes)
{
    m_allowLong = true;
    std::string_view w;
    for (;;) {
        if (token(w, false) != Next::Token) {
            m_allowLong = false;
            return failEnded("inside a section that has no $end");
        }
        if (!m_longWord && w == "$end")
            break;
        // Drops single words, not the rest of the text: with 64 bytes allowed and 60 held, a word
        // of 5 is left out (60 + 5 + 1 = 66), yet a later one of 3 still fits. The extra byte for
        // the blank is counted for the first word too.
        if (m_longWord || text->size() + w.size() + 1 > maxBytes)
            continue;
        if (!text->empty())
            *text += ' ';
        *text += w;
    }
    m_allowLong = false;
    return true;
}

bool VcdReader::readTimescale()
{
    std::string text;
    // Saved before sectionText() moves m_tokenLine on to the $end.
    const uint64_t line = m_tokenLine;
    if (!sectionText(&text, 64))
        return false;
    // Makes "10 ns" and "10ns" the same text; both become the unit {10, 1'000'000'000}, that is 10
    // / 10^9 seconds.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // At most seven digits are taken. An eighth stays in front of the unit name, as in "8ns" from
    // "12345678ns", which then matches no unit and is refused.
    size_t digits = 0;
    uint64_t number = 0;
    while (digits < text.size() && digits < 7 && text[digits] >= '0' && text[digits] <= '9')
        number = number * 10 + uint64_t(text[digits++] - '0');
    const std::string unit = text.substr(digits);
    static constexpr std::pair<std::string_view, uint64_t> kUnits[] = {{"s", 1},
                                                                       {"ms", 1'000},
                                                                       {"us", 1'000'000},
                                                                       {"ns", 1'000'000'000},
                                                                       {"ps", 1'000'000'000'000},
                                                                       {"fs", 1'000'000'000'000'000}};
    for (const auto &[name, perSecond] : kUnits)
        if (digits > 0 && number > 0 && unit == name) {
            m_header.unit = {number, perSecond};
            return true;
        }
    return failAt("the timescale " + ReaderText::quoted(text) + " is not a number and a unit (s, ms, us, ns, ps, fs)",
                  line);
}

// Gives the index in m_targets of the first variable declared with this identifier, or -1; the
// others follow through `next`.
int32_t VcdReader::findId(std::string_view id) const
{
    const int slot = shortIdSlot(id);
    if (slot >= 0)
        return m_shortIds[size_t(slot)];
    const auto it = m_longIds.find(std::string(id));
    return it == m_longIds.end() ? -1 : it->second;
}

// Several $var may share one identifier, and each must receive its changes, so their targets form
// a chain. For targets 0, 3 and 5, adding 3 sets the head's `last` from 0 to 3 and links 0 to 3;
// adding 5 sets it from 3 to 5 and links 3 to 5. Appending thus never walks the chain.
void VcdReader::addId(std::string_view id, int32_t target)
{
    const int slot = shortIdSlot(id);
    // A new long identifier is entered with -1, so it looks just like an empty slot of the table.
    int32_t &head = slot >= 0 ? m_shortIds[size_t(slot)] : m_longIds.try_emplace(std::string(id), -1).first->second;
    // Kept in the order declared: the chain's head knows its last.
    if (head < 0)
        head = target;
    else
        m_targets[size_t(std::exchange(m_targets[size_t(head)].last, target))].next = target;
}

// Turns one $var into a target and, for logic signals, one channel per bit. The channels of a
// variable are consecutive and start at its leftmost bit, the order in which change() hands out
// the characters of a value.
bool VcdReader::declareVariable()
{
    // $var TYPE WIDTH ID NAME [RANGE] $end, the range perhaps in several words ("[7", ":", "0]").
    std::string words[4];
    std::string range;
    size_t count = 0;
    std::string_view w;
    const uint64_t line = m_tokenLine;
    for (;;) {
        if (token(w, false) != Next::Token)
            return failEnded("inside a $var that has no $end");
        // Before four words are in, "$end" counts as one of them.
        if (w == "$end" && count >= 4)
            break;
        // The words are copied because the next token() may overwrite the buffer they lie in.
        if (count < 4)
            words[count++] = std::string(w);
        else if (count++ < 7 && range.size() + w.size() <= 64)
            range += w;
        else
            return failAt("a $var with more words than a type, a size, an identifier, a name and a range", line);
    }
    const std::string &type = words[0];
    uint32_t width = 0;
    if (!ReaderText::parseUnsigned(words[1], &width) || width == 0)
        return failAt("the size of $var " + ReaderText::quoted(words[3])
                          + " is not a positive number: " + ReaderText::quoted(words[1]),
                      line);
    std::string name = words[3];
    // A range written into the name ("data[7:0]") is the range.
    if (range.empty()) {
        const size_t open = name.find('[');
        if (open != std::string::npos && open > 0 && name.back() == ']') {
            range = name.substr(open);
            name.resize(open);
        }
    }
    // Scopes "top" and "cpu" with the name "data" give "top.cpu.data".
    std::string path;
    for (const std::string &scope : m_scopes) {
        path += scope;
        path += '.';
    }
    path += name;

    // A variable that yields no channels still gets a target, with width 0 as its mark. Its
    // identifier is then known, and its values are passed over instead of being reported as
    // undeclared. A declared size of 0 was refused above, so the mark is unambiguous.
    const bool ignored =
        type == "real" || type == "realtime" || type == "string" || type == "event" || width > VcdLimits::MaxVectorBits;
    Target target;
    target.firstChannel = uint32_t(m_header.channels.size());
    target.width = ignored ? 0 : width;
    // A new target is a chain of one, so its own index is the last.
    target.last = int32_t(m_targets.size());
    if (!ignored) {
        if (m_header.channels.size() + width > VcdLimits::MaxChannels)
            return failAt("more than " + std::to_string(VcdLimits::MaxChannels)
                              + " signal bits declared; dump only the module that drives the chips' lines",
                          line);
        // Bit names: the declared range from its first index to its last, else WIDTH-1 down to 0.
        int64_t first = int64_t(width) - 1, last = 0;
        int64_t a = 0, b = 0;
        const bool hasRange = ReaderText::parseRange(range, &a, &b);
        if (!range.empty() && !hasRange)
            return failAt("the range of $var " + ReaderText::quoted(words[3])
                              + " is not [first:last] or [index]: " + ReaderText::quoted(range),
                          line);
        // A range counts only if it spans exactly the declared size. Size 8 with [15:8] names the
        // bits 15 down to 8; size 8 with [3:0] spans only 4, so the names run from 7 down to 0.
        if (hasRange && (a > b ? a - b : b - a) + 1 == int64_t(width)) {
            first = a;
            last = b;
        }
        const int64_t step = first >= last ? -1 : 1;
        // Exact for a single bit; for a vector each bit is reckoned as the path plus 8 bytes for
        // its index in brackets, so 32 bits with a path of 12 characters count 640. This is
        // checked before the names are built, so the limit also bounds the memory they take.
        const size_t bytes = width == 1 ? path.size() + range.size() : width * (path.size() + 8);
        if (m_nameBytes + bytes > VcdLimits::MaxNameBytes)
            return failAt("the names of the signals declared take more than "
                              + std::to_string(VcdLimits::MaxNameBytes >> 20) + " MiB",
                          line);
        m_nameBytes += bytes;
        if (width == 1) {
            m_header.channels.push_back({path + range});
        } else {
            // The end is tested inside the loop because the index may run up or down and `last`
            // itself needs a channel.
            for (int64_t i = first;; i += step) {
                m_header.channels.push_back({path + '[' + std::to_string(i) + ']'});
                if (i == last)
                    break;
            }
        }
        m_out.reset(m_header.channels.size());
    }
    // The target goes in first: addId() stores its index, which must be valid as soon as findId()
    // can return it.
    m_targets.push_back(target);
    addId(words[2], int32_t(m_targets.size() - 1));
    return true;
}

// Handles one section per round until $enddefinitions. Each branch consumes its section through
// $end, so the next word should again be a keyword. w[0] is valid because token() gives empty
// words only while long ones are allowed.
bool VcdReader::readHeader()
{
    size_t leading = 0;
    bool keywordSeen = false;
    std::string comments;
    std::string_view w;
    for (;;) {
        if (token(w, false) != Next::Token)
            return failEnded("before $enddefinitions");
        if (w[0] != '$') {
            // Text some writers put before the header (sigrok-cli's "META samplerate: …" line).
            if (!keywordSeen && ++leading <= VcdLimits::MaxLeadingWords)
                continue;
            return fail(ReaderText::quoted(w) + " where a $ keyword of the VCD header was expected");
        }
        keywordSeen = true;
        if (w == "$enddefinitions") {
            // The $end that closes $enddefinitions is consumed too, leaving read() to start at the
            // first word of the body.
            if (!skipSection())
                return false;
            break;
        }
        if (w == "$var") {
            if (!declareVariable())
                return false;
        } else if (w == "$scope") {
            std::string text;
            if (!sectionText(&text, VcdLimits::MaxTokenBytes * 2))
                return false;
            // "$scope module top $end": the last word is the name.
            const size_t space = text.rfind(' ');
            // A $scope without any words still pushes an empty name, which keeps the matching
            // $upscope from removing an outer scope.
            m_scopes.push_back(space == std::string::npos ? text : text.substr(space + 1));
            if (m_scopes.size() > 256)
                return fail("scopes nested more than 256 deep");
        } else if (w == "$upscope") {
            // A surplus $upscope is tolerated.
            if (!m_scopes.empty())
                m_scopes.pop_back();
            if (!skipSection())
                return false;
        } else if (w == "$timescale") {
            if (!readTimescale())
                return false;
        } else if (w == "$version") {
            std::string text;
            if (!sectionText(&text, 200))
                return false;
            m_header.writer = ReaderText::printable(text);
        } else if (w == "$comment") {
            std::string text;
            if (!sectionText(&text, 2048))
                return false;
            comments += text;
            comments += '\n';
            // Caps the memory that many comments can take together; the earliest text is what
            // stays.
            if (comments.size() > 8192)
                comments.resize(8192);
        } else if (!skipSection()) { // $date and sections of other writers
            return false;
        }
    }
    if (m_header.channels.empty())
        return failAt("the VCD declares no logic signals (only reals, strings or events, or none at all)", m_tokenLine);
    // The bench's own recordings cut idle gaps longer than 10 ms; their summary says how many.
    if (m_header.writer.rfind("kld-testbench", 0) == 0)
        m_header.idleGapsShortened = comments.find("; 0 idle gaps shortened") == std::string::npos;
    // Scopes serve only to build the channel names, which are complete now.
    m_scopes.clear();
    m_scopes.shrink_to_fit();
    return true;
}

// Applies one value to every variable that shares the identifier. `value` must not be empty, which
// read() ensures, since its first and last characters are used below.
bool VcdReader::change(std::string_view value, std::string_view id, size_t &n, std::span<LevelChange> out)
{
    int32_t t = findId(id);
    if (t < 0)
        return fail("a value for the identifier " + ReaderText::quoted(id) + ", which no $var declares");
    // The whole value is checked before any of it is given out, so a bad character in the middle
    // leaves no half-applied vector.
    for (const char v : value) {
        Level l;
        if (!levelOf(v, &l))
            return fail(ReaderText::quoted(value) + " is not a value of 0, 1, x and z");
    }
    for (; t >= 0; t = m_targets[size_t(t)].next) {
        const Target &target = m_targets[size_t(t)];
        if (target.width == 0)
            continue;
        if (target.width == 1) {
            Level l = Level::Unknown;
            // A single bit takes the rightmost character, so "b01" sets it high.
            levelOf(value.back(), &l);
            m_out.give(m_time, target.firstChannel, l, n, out);
            continue;
        }
        // MSB first; a shorter value is extended on the left with 0, or with its x or z.
        const size_t w = target.width;
        Level fill = Level::Low;
        levelOf(value[0], &fill);
        // A leading 1 is not repeated: "101" in 8 bits becomes 00000101, while "x1" in 4 bits
        // becomes xxx1.
        if (fill == Level::High)
            fill = Level::Low;
        for (size_t k = 0; k < w; ++k) {
            Level l = fill;
            // Aligns the value to the right. For 8 bits and "101", k = 5 is the first to take a
            // character, at 5 + 3 - 8 = 0. For 4 bits and "110010", k = 0 starts at character 2,
            // so the surplus on the left is dropped and 0010 remains. The test also keeps the
            // unsigned index from wrapping.
            if (k + value.size() >= w)
                levelOf(value[k + value.size() - w], &l);
            m_out.give(m_time, target.firstChannel + uint32_t(k), l, n, out);
        }
    }
    return true;
}

size_t VcdReader::read(std::span<LevelChange> out)
{
    // Changes kept from the previous call go out before any new word is read, which preserves
    // their order in time.
    size_t n = m_out.giveKept(out);
    std::string_view w;
    std::string value;
    while (n < out.size() && !m_problem) {
        // Pausing is allowed only once there is something to return. With no changes yet, the call
        // reads on, so for a span with room a result of 0 means the end or a problem, not a lull
        // in the input.
        const Next next = token(w, n > 0);
        if (next != Next::Token)
            break;
        const char c = w[0];
        if (c == '#') {
            int64_t t = 0;
            if (!ReaderText::parseTime(w.substr(1), &t)) {
                fail(ReaderText::quoted(w) + " is not a timestamp (# and a whole number of the timescale)");
                break;
            }
            // An equal time is accepted; only a step backwards is an error.
            if (t < m_time) {
                fail("the time goes back, from #" + std::to_string(m_time) + " to " + std::string(w));
                break;
            }
            m_time = t;
        } else if (isScalarStart(c)) {
            // Value and identifier form one word, as in "1!"; a lone "1" names no signal.
            if (w.size() < 2) {
                fail("the value " + ReaderText::quoted(w) + " has no identifier");
                break;
            }
            if (!change(w.substr(0, 1), w.substr(1), n, out))
                break;
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R' || c == 's' || c == 'S') {
            // Copied because reading the identifier may refill the buffer under `w`.
            value.assign(w.substr(1));
            const uint64_t line = m_tokenLine;
            // No pause here, even with changes to return: the value word is already consumed and
            // would be lost if the call ended before its identifier.
            if (token(w, false) != Next::Token) {
                failEnded("after a value with no identifier");
                break;
            }
            if (c == 'b' || c == 'B') {
                if (value.empty()) {
                    failAt("a vector value with no bits", line);
                    break;
                }
                if (!change(value, w, n, out))
                    break;
            } else if (findId(w) < 0) {
                // The values of reals and strings are ignored, but their identifiers must still be
                // declared.
                fail("a value for the identifier " + ReaderText::quoted(w) + ", which no $var declares");
                break;
            }
        } else if (c == '$') {
            // $dumpvars, $dumpall, $dumpon, $dumpoff hold ordinary changes; the rest is skipped.
            if (w == "$dumpvars" || w == "$dumpall" || w == "$dumpon" || w == "$dumpoff" || w == "$end")
                continue;
            // Any other section, such as a $comment between changes, is passed over through its
            // $end.
            if (!skipSection())
                break;
        } else {
            fail(ReaderText::quoted(w) + " is neither a timestamp nor a value change");
            break;
        }
    }
    // Changes found before a problem are still returned; the problem itself stays in m_problem and
    // ends the loop at once in later calls.
    return n;
}
