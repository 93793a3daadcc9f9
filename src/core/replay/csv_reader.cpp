// The CSV reader: comments and heading (sigrok's units row, Saleae's "Time [s]"), then one row per change or sample.
#include "core/replay/csv_reader.h"

#include "core/replay/capture_open.h"
#include "core/replay/reader_text.h"

#include <algorithm>
#include <cstring>

namespace
{

// Times are worked out in 128 bits before they are checked to fit 64.
__extension__ typedef __int128 Wide;

// Only the ASCII letters change. Bytes of UTF-8 pass as they are, so the micro sign in
// timeHeading's unit table still compares equal.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Splits a line at `separator`, a field in double quotes taken whole; false past `max` fields.
bool split(std::string_view line, char separator, std::vector<std::string_view> &fields, size_t max)
{
    // The fields are views into `line`, so they hold only as long as the text behind it stays
    // where it is.
    fields.clear();
    size_t at = 0;
    for (;;) {
        // The limit is tested before a field is added. On false, `fields` therefore holds exactly
        // `max` entries, which row() relies on for its message about too many fields.
        if (fields.size() == max)
            return false;
        while (at < line.size() && line[at] == ' ')
            ++at;
        size_t end;
        // What stands between the closing quote and the next separator is dropped. A quote that is
        // never closed takes the rest of the line as the last field.
        if (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            end = close == std::string_view::npos ? line.size() : close;
            fields.push_back(line.substr(at + 1, end - at - 1));
            end = line.find(separator, end);
            if (end == std::string_view::npos)
                return true;
        } else {
            // A separator at the very end leaves `at` at the line's size, and one more empty field
            // is added: "0,1," has three fields.
            end = line.find(separator, at);
            fields.push_back(ReaderText::trimmed(line.substr(at, end == std::string_view::npos ? end : end - at)));
            if (end == std::string_view::npos)
                return true;
        }
        at = end + 1;
    }
}

// Takes exactly one character, so "01" and "1.0" are no levels, and neither is an empty field.
// `*level` is left alone on false.
bool levelOf(std::string_view field, Level *level)
{
    if (field.size() != 1)
        return false;
    switch (field[0]) {
    case '0':
        *level = Level::Low;
        return true;
    case '1':
        *level = Level::High;
        return true;
    case 'x':
    case 'X':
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

// A decimal time ("-0.000124", "12", "1.5e-6") times `scale` ticks per unit, to the nearest tick.
// False for anything else (NaN, infinities, text) and beyond 64 bits.
bool parseTime(std::string_view text, int64_t scale, int64_t *ticks)
{
    size_t i = 0;
    // The i++ runs only where a sign stands, and steps over either sign; `negative` is then true
    // for '-' alone.
    const bool negative = i < text.size() && (text[i] == '-' || text[i] == '+') && text[i++] == '-';
    Wide mantissa = 0;
    int exponent = 0, significant = 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // Leading zeros do not count as significant, since the mantissa is still 0. With 24
            // digits it stays below 10^24, and times the largest scale, 10^12, below 10^36, which
            // fits 128 bits.
            if (significant < 24) { // beyond, far below a picosecond or far beyond 64 bits
                mantissa = mantissa * 10 + (c - '0');
                if (mantissa)
                    ++significant;
                if (point)
                    --exponent;
            } else if (!point) {
                // A whole-number digit past the 24th is dropped but still makes the number ten
                // times larger. A dropped digit after the point changes nothing.
                ++exponent;
            }
        } else {
            break;
        }
    }
    // Refuses an empty field, a lone sign and a lone point. "5." and ".5" both pass.
    if (!digits)
        return false;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return false;
        int64_t e = 0;
        const std::string_view rest = text.substr(i + 1);
        const bool eNegative = !rest.empty() && rest[0] == '-';
        const std::string_view eDigits = !rest.empty() && (rest[0] == '-' || rest[0] == '+') ? rest.substr(1) : rest;
        uint32_t magnitude = 0;
        // The bound keeps the sum with the exponent counted from the digits well inside an int.
        if (!ReaderText::parseUnsigned(eDigits, &magnitude) || magnitude > 400)
            return false;
        e = eNegative ? -int64_t(magnitude) : int64_t(magnitude);
        exponent += int(e);
    }
    // For "-0.000124" at 10^12 ticks per second the mantissa is 124 and the exponent -6: 124 *
    // 10^12 divided by ten six times is 124,000,000, given back as -124,000,000 picoseconds.
    Wide value = mantissa * scale;
    constexpr Wide kMax = Wide(INT64_MAX);
    if (mantissa == 0) {
        *ticks = 0;
        return true;
    }
    // Checking after each step stops the growth long before 128 bits could overflow, however large
    // the exponent is.
    for (; exponent > 0; --exponent) {
        value *= 10;
        if (value > kMax)
            return false;
    }
    // Only the last division rounds, the ones before it cut off. "1.45" at scale 1 goes 145, 14,
    // then (14 + 5) / 10 = 1; rounding at each step would go 145, 15, 2. The loop ends early once
    // nothing is left of the value.
    for (; exponent < 0 && value != 0; ++exponent) {
        if (exponent == -1)
            value = (value + 5) / 10; // the last digit rounds
        else
            value /= 10;
    }
    // The same bound holds for both signs, so the lowest 64-bit value is refused as well, and the
    // negation below cannot overflow.
    if (value > kMax)
        return false;
    *ticks = negative ? -int64_t(value) : int64_t(value);
    return true;
}

// Asks only whether the text reads as a number. With scale 1 it accepts times that row() may still
// refuse: 10,000,000 seconds pass here, but are 10^19 picoseconds, more than 64 bits hold.
bool isNumber(std::string_view field)
{
    int64_t t;
    return parseTime(field, 1, &t);
}

// sigrok's names of the time column's unit, with picoseconds per unit (0: sample numbers).
bool sigrokTimeUnit(std::string_view field, int64_t *picoseconds)
{
    // The names are compared exactly, case included. heading() takes the 0 of "samples" as the
    // sign that the column counts samples.
    static constexpr std::pair<std::string_view, int64_t> kUnits[] = {{"samples", 0},
                                                                      {"seconds", 1'000'000'000'000},
                                                                      {"milliseconds", 1'000'000'000},
                                                                      {"microseconds", 1'000'000},
                                                                      {"nanoseconds", 1'000},
                                                                      {"picoseconds", 1}};
    for (const auto &[name, ps] : kUnits)
        if (field == name) {
            *picoseconds = ps;
            return true;
        }
    return false;
}

// A heading that names the time column ("Time [s]", "time", "t (us)", "time_ns") and its unit.
// `unitGiven` is false where it names none (then seconds).
bool timeHeading(std::string_view field, int64_t *picoseconds, bool *unitGiven)
{
    const std::string h = lower(field);
    size_t rest;
    // Any word starting with "time" gets this far; the unit table decides. "timer" leaves "r",
    // which is no unit, so it ends up as a channel name. A lone "t" needs a space, bracket or
    // underscore after it, so that "trigger" is not taken for a time.
    if (h.rfind("time", 0) == 0)
        rest = 4;
    else if (h == "t" || (h.size() > 1 && h[0] == 't' && std::strchr(" [(_", h[1])))
        rest = 1;
    else
        return false;
    std::string unit = h.substr(rest);
    // Removes brackets, spaces and underscores so that one table serves all spellings: "time [s]"
    // leaves "s", "t (us)" leaves "us", "time_ns" leaves "ns".
    unit.erase(std::remove_if(unit.begin(), unit.end(), [](char c) { return std::strchr(" []()_", c); }), unit.end());
    static constexpr std::pair<std::string_view, int64_t> kUnits[] = {{"", 1'000'000'000'000},
                                                                      {"s", 1'000'000'000'000},
                                                                      {"sec", 1'000'000'000'000},
                                                                      {"seconds", 1'000'000'000'000},
                                                                      {"ms", 1'000'000'000},
                                                                      {"us", 1'000'000},
                                                                      {"\xc2\xb5s", 1'000'000},
                                                                      {"ns", 1'000},
                                                                      {"ps", 1}};
    for (const auto &[name, ps] : kUnits)
        if (unit == name) {
            *picoseconds = ps;
            *unitGiven = !name.empty();
            return true;
        }
    return false;
}

} // namespace

// line() refills only while at most MaxLineBytes are unread, and then reads at most one block
// behind them. The buffer's size is the sum of the two, so the limit check there and this size
// must change together.
CsvReader::CsvReader(std::unique_ptr<InputBlocks> input)
    : m_input(std::move(input)), m_buffer(new char[InputBlocks::BlockBytes + CsvLimits::MaxLineBytes + 1])
{
    m_header.format = "CSV";
}

bool CsvReader::looksLike(std::string_view start, bool complete)
{
    size_t at = 0;
    for (size_t lines = 0; lines < CsvLimits::MaxHeaderLines && at < start.size(); ++lines) {
        size_t end = start.find('\n', at);
        if (end == std::string_view::npos) {
            // A line cut off by the end of the sample is not judged, unless it already fills the
            // longest line allowed.
            if (!complete && start.size() - at < CsvLimits::MaxLineBytes)
                return false;
            end = start.size();
        }
        const std::string_view line = ReaderText::trimmed(start.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#' || line.rfind("META ", 0) == 0)
            continue;
        // A control character other than a tab in the first real line marks the data as something
        // other than text.
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return false;
        // The first line that is neither blank nor a comment decides alone; no later line is
        // looked at.
        return line.find(',') != std::string_view::npos || line.find('\t') != std::string_view::npos;
    }
    return false;
}

std::unique_ptr<CsvReader> CsvReader::open(std::unique_ptr<InputBlocks> input, uint64_t sampleRateHz,
                                           CaptureProblem *problem)
{
    std::unique_ptr<CsvReader> reader(new CsvReader(std::move(input)));
    if (reader->readHeader(sampleRateHz))
        return reader;
    // readHeader() fails without recording a problem when the input was stopped, so a text is
    // supplied here for that case.
    if (problem)
        *problem = reader->m_problem ? *reader->m_problem
                                     : CaptureProblem{"stopped before the CSV heading was read", reader->m_line, 0};
    return nullptr;
}

// Returns false in every case, so that a caller can write `return fail(...)`.
bool CsvReader::fail(std::string reason) { return failAt(std::move(reason), m_line); }

bool CsvReader::failAt(std::string reason, uint64_t line)
{
    // The first problem stays; a later one that follows from it does not replace it.
    if (!m_problem)
        m_problem = CaptureProblem{std::move(reason), line, 0};
    return false;
}

// Gives the next line without its line end, as a view into m_buffer. A later call may move the
// buffer's contents, so text needed longer must be copied. Pause means that no whole line is
// buffered and `mayPause` kept it from reading more.
CsvReader::Next CsvReader::line(std::string_view &text, bool mayPause)
{
    // Marks how far the unread bytes have been searched for a line end, so that after a refill
    // only the new bytes are scanned.
    size_t searched = m_pos;
    for (;;) {
        const char *buf = m_buffer.get();
        const void *nl = searched < m_end ? std::memchr(buf + searched, '\n', m_end - searched) : nullptr;
        // Once the input has ended, a last line without a newline still counts as a line, if it is
        // not empty.
        if (nl || (m_inputEnded && m_pos < m_end)) {
            const size_t end = nl ? size_t(static_cast<const char *>(nl) - buf) : m_end;
            text = std::string_view(buf + m_pos, end - m_pos);
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            m_pos = nl ? end + 1 : end;
            ++m_line;
            return Next::Line;
        }
        if (m_inputEnded || m_problem)
            return Next::End;
        if (m_end - m_pos > CsvLimits::MaxLineBytes) {
            // m_line counts lines already returned, so the one being read is m_line + 1.
            failAt("a line longer than " + std::to_string(CsvLimits::MaxLineBytes >> 10) + " KiB", m_line + 1);
            return Next::End;
        }
        if (mayPause)
            return Next::Pause;
        // The line's start goes to the buffer's start; the rest of it comes after.
        const size_t kept = m_end - m_pos;
        std::memmove(m_buffer.get(), buf + m_pos, kept);
        m_pos = 0;
        m_end = kept;
        searched = kept;
        const size_t n = m_input->read(m_buffer.get() + kept, InputBlocks::BlockBytes);
        m_end += n;
        // Nothing read means ended, failed or stopped. Only a failure is recorded as a problem; a
        // stop shows through stopped(). The loop then runs once more, to give out what is left or
        // to return End.
        if (n == 0) {
            m_inputEnded = true;
            if (m_input->status() == InputBlocks::Status::Failed)
                failAt(m_input->errorText(), m_line + 1);
        }
    }
}

// Reads up to and including the first line that is no comment, lets heading() work out the columns
// from it, then settles the time unit and sizes the per-channel state. A false return leaves a
// problem set, except when the input was stopped.
bool CsvReader::readHeader(uint64_t sampleRateHz)
{
    std::vector<std::string> commentNames;
    uint64_t commentRate = 0;
    std::string_view text;
    for (size_t lines = 0;; ++lines) {
        // The condition covers both `m_problem` and stopped(): a recorded problem is kept and a
        // stop is not reported as a CSV that ended too early.
        if (line(text, false) != Next::Line)
            return m_problem || stopped() ? false : fail("the CSV ends before its first row of data");
        if (lines > CsvLimits::MaxHeaderLines)
            return fail("more than " + std::to_string(CsvLimits::MaxHeaderLines)
                        + " lines of comments before the first row of data");
        const std::string_view t = ReaderText::trimmed(text);
        if (t.empty())
            continue;
        if (t.rfind("META samplerate:", 0) == 0) {
            // What Debian's sigrok-cli puts into the files it converts: a rate in Hz.
            parseSampleRate(t.substr(16), &commentRate);
            continue;
        }
        if (t.rfind("META ", 0) == 0 || t[0] == '#')
            continue;
        if (t[0] == ';') {
            // sigrok's header: the writer, the channels, the sample rate.
            const std::string_view c = ReaderText::trimmed(t.substr(1));
            // The writer is kept because heading() treats names written by libsigrok differently:
            // a bare time heading is refused and a last "Trigger" column is no channel.
            if (c.rfind("CSV generated by ", 0) == 0)
                m_header.writer = ReaderText::printable(c.substr(17));
            else if (c.rfind("Samplerate:", 0) == 0)
                parseSampleRate(c.substr(11), &commentRate);
            else if (c.rfind("Channels", 0) == 0 && c.find(':') != std::string_view::npos) {
                // A later list replaces an earlier one. From "Channels (2/8): D0, D1" the names
                // after the first colon are taken, D0 and D1.
                commentNames.clear();
                std::string_view names = c.substr(c.find(':') + 1);
                // Stops one name past the limit, so a very long list cannot grow the vector
                // further.
                while (!names.empty() && commentNames.size() <= CsvLimits::MaxColumns) {
                    const size_t comma = names.find(',');
                    commentNames.emplace_back(ReaderText::trimmed(names.substr(0, comma)));
                    if (comma == std::string_view::npos)
                        break;
                    names.remove_prefix(comma + 1);
                }
            }
            continue;
        }
        // A comma anywhere in the line wins; tabs separate only where there is none. The choice
        // made on this line holds for all rows.
        m_separator = t.find(',') == std::string_view::npos && t.find('\t') != std::string_view::npos ? '\t' : ',';
        // Two more than the channel limit leave room for a time column and a trigger column.
        if (!split(t, m_separator, m_fields, CsvLimits::MaxColumns + 2))
            return fail("more than " + std::to_string(CsvLimits::MaxColumns) + " columns");
        bool isData = false;
        if (!heading(m_fields, commentNames, &isData))
            return false;
        if (isData) {
            // Copied, because the view points into the buffer, which the next refill overwrites.
            // read() gives this row out first.
            m_firstRow.assign(t);
            m_haveFirstRow = true;
            m_firstRowLine = m_line;
        }
        break;
    }
    if (m_header.channels.empty())
        return fail("the CSV has no channel columns");
    if (m_timeColumn != TimeColumn::Scaled) {
        // The caller's rate goes before the one in the comments. One tick is then one sample,
        // whether the rows are counted or the file numbers them.
        const uint64_t rate = sampleRateHz ? sampleRateHz : commentRate;
        if (rate == 0) {
            fail(m_timeColumn == TimeColumn::Samples
                     ? "the CSV's time column counts samples, and no sample rate is known: give it (--samplerate)"
                     : "the CSV has no time column, and no sample rate is known: give it (--samplerate), or put "
                       "the time in the first column");
            // fail() has just made sure that m_problem holds a value.
            m_problem->needsSampleRate = true;
            return false;
        }
        m_header.unit = {1, rate};
        m_header.sampled = true;
    } else {
        m_header.unit = {1, 1'000'000'000'000};
    }
    m_out.reset(m_header.channels.size());
    m_rowLevels.resize(m_header.channels.size());
    return true;
}

// Tries three readings of the line in turn: a row of data, sigrok's row of units, and column
// names. The order matters, since the last accepts nearly any text. Sets the time column, the
// trigger column and the channels.
bool CsvReader::heading(const std::vector<std::string_view> &fields, const std::vector<std::string> &commentNames,
                        bool *isData)
{
    const bool sigrok = m_header.writer.rfind("libsigrok", 0) == 0;
    // Names from the comments are used by position; channels beyond them are called D0, D1 and so
    // on by their index.
    auto name = [&](size_t k) { return k < commentNames.size() ? commentNames[k] : "D" + std::to_string(k); };
    // Counts every field, the time and trigger columns included, because row() compares whole rows
    // with it.
    m_columns = fields.size();
    if (fields.size() > CsvLimits::MaxColumns + 1)
        return fail("more than " + std::to_string(CsvLimits::MaxColumns) + " columns");

    // No heading: the first line is data already.
    const bool allData = std::all_of(fields.begin(), fields.end(), [](std::string_view f) {
        Level l;
        return levelOf(f, &l) || isNumber(f);
    });
    if (allData) {
        *isData = true;
        // "0.000124,0,1" has a field that is no level, so its first column is a time. In "0,1,0"
        // every field is a level, and it is read as three channels without a time.
        const bool allLevels = std::all_of(fields.begin(), fields.end(), [](std::string_view f) {
            Level l;
            return levelOf(f, &l);
        });
        // One field more than the comments have names means an extra first column whose unit
        // nothing tells, so no scale could be chosen for it.
        if (commentNames.size() + 1 == fields.size())
            return fail("the CSV's first column is a time with no unit (sigrok-cli writes it so with label=off): "
                        "write it with a heading (-O csv:time=true), or without the time column");
        // Where the comments name as many channels as there are fields, no column is left over for
        // a time. Otherwise a time column here is taken to be in seconds.
        const bool timed = !allLevels && commentNames.size() != fields.size();
        m_timeColumn = timed ? TimeColumn::Scaled : TimeColumn::None;
        m_picosecondsPerUnit = 1'000'000'000'000;
        for (size_t k = timed ? 1 : 0; k < fields.size(); ++k)
            m_header.channels.push_back({name(k - (timed ? 1 : 0))});
        return true;
    }

    // sigrok's units row: "logic" for each channel, after the time column's unit, before "Trigger".
    int64_t ps = 0;
    const bool unitsRow = std::all_of(fields.begin(), fields.end(), [&](std::string_view f) {
        int64_t unused;
        return f == "logic" || f == "Trigger" || sigrokTimeUnit(f, &unused);
    });
    // At least one "logic" is required, so that a line of unit names alone is not taken for this
    // row.
    if (unitsRow && std::find(fields.begin(), fields.end(), std::string_view("logic")) != fields.end()) {
        size_t first = 0;
        if (sigrokTimeUnit(fields[0], &ps)) {
            m_timeColumn = ps == 0 ? TimeColumn::Samples : TimeColumn::Scaled;
            m_picosecondsPerUnit = ps;
            first = 1;
        }
        m_triggerColumn = fields.back() == "Trigger";
        // For "seconds,logic,logic,Trigger" this is 4 - 1 - 1 = 2 channels.
        const size_t channels = fields.size() - first - (m_triggerColumn ? 1 : 0);
        // The comments' names are used only if their number matches exactly; otherwise all
        // channels get D names, rather than some getting a wrong one.
        const bool named = commentNames.size() == channels;
        for (size_t k = 0; k < channels; ++k)
            m_header.channels.push_back({named ? commentNames[k] : "D" + std::to_string(k)});
        return true;
    }

    // Names: a time column first where its heading says so.
    bool unitGiven = false;
    size_t first = 0;
    if (timeHeading(fields[0], &ps, &unitGiven)) {
        if (sigrok && !unitGiven)
            return fail("the CSV's time column has no unit (sigrok-cli writes it so with label=channel): write it "
                        "with the default labels (-O csv:time=true), or without the time column");
        m_timeColumn = TimeColumn::Scaled;
        m_picosecondsPerUnit = ps;
        first = 1;
    }
    // Only in sigrok's files, and only with another column besides the time. Elsewhere a column
    // called "Trigger" is an ordinary channel.
    m_triggerColumn = sigrok && fields.size() > first + 1 && fields.back() == "Trigger";
    for (size_t k = first; k + (m_triggerColumn ? 1 : 0) < fields.size(); ++k) {
        if (fields[k].empty())
            return fail("column " + std::to_string(k + 1) + " has no heading");
        m_header.channels.push_back({ReaderText::printable(fields[k])});
    }
    return true;
}

// Checks a whole row before any of its changes goes out, so a refused row leaves m_time and the
// levels in m_out as the row before left them.
bool CsvReader::row(std::string_view text, size_t &n, std::span<LevelChange> out)
{
    // Allowing one field more than expected tells a long row from a fitting one without splitting
    // all of it; hence "or more" in the message.
    if (!split(text, m_separator, m_fields, m_columns + 1) || m_fields.size() != m_columns)
        return fail("a row of " + std::to_string(m_fields.size() > m_columns ? m_columns + 1 : m_fields.size())
                    + (m_fields.size() > m_columns ? " or more" : "") + " fields where the heading has "
                    + std::to_string(m_columns));
    // Without a time column the row's index is its time, in ticks of one sample.
    int64_t time = m_rowIndex;
    size_t first = 0;
    if (m_timeColumn != TimeColumn::None) {
        first = 1;
        const int64_t scale = m_timeColumn == TimeColumn::Samples ? 1 : m_picosecondsPerUnit;
        if (!parseTime(m_fields[0], scale, &time)
            || (m_timeColumn == TimeColumn::Samples && m_fields[0].find_first_of(".eE") != std::string_view::npos))
            return fail(ReaderText::quoted(m_fields[0]) + " is not a time"
                        + (m_timeColumn == TimeColumn::Samples ? " (a whole sample number)" : ""));
    }
    ++m_rowIndex;
    // A trigger column lies behind the channels and is never looked at, so its text may be
    // anything.
    for (size_t c = 0; c < m_header.channels.size(); ++c)
        if (!levelOf(m_fields[first + c], &m_rowLevels[c]))
            return fail(ReaderText::quoted(m_fields[first + c]) + " in column " + std::to_string(first + c + 1)
                        + " is not a level (0, 1, X or Z)");
    // Equal times pass this test. The next one accepts them only where the levels are the same
    // too, since two different states at one time have no order.
    if (m_anyRow && time < m_time)
        return fail("the time goes back: " + ReaderText::quoted(m_fields[0]) + " is earlier than the row before");
    if (m_anyRow && time == m_time && m_rowLevels != m_out.levels())
        return fail("a row with the time of the row before it but other levels: the time column does not advance "
                    "(sigrok-cli 0.5.2 writes 0 there when it converts a VCD; read the VCD itself)");
    m_time = time;
    m_anyRow = true;
    // One row can change more channels than `out` has room for. m_out keeps the rest, and the next
    // read() starts with it.
    for (size_t c = 0; c < m_rowLevels.size(); ++c)
        m_out.give(time, uint32_t(c), m_rowLevels[c], n, out);
    return true;
}

size_t CsvReader::read(std::span<LevelChange> out)
{
    // Changes kept from an earlier row go out before any new row is read, which keeps the times in
    // order.
    size_t n = m_out.giveKept(out);
    if (m_haveFirstRow && n < out.size()) {
        m_haveFirstRow = false;
        // The first row was read during the header, so its own line number is put in place while
        // row() runs, for the sake of its messages.
        const uint64_t line = m_line;
        m_line = m_firstRowLine;
        const bool ok = row(m_firstRow, n, out);
        m_line = line;
        std::string().swap(m_firstRow);
        if (!ok)
            return n;
    }
    std::string_view text;
    while (n < out.size() && !m_problem) {
        // With changes already in hand, line() may pause and they are returned at once. With none
        // it reads on, so rows that change nothing do not end the call with 0.
        if (line(text, n > 0) != Next::Line)
            break;
        const std::string_view t = ReaderText::trimmed(text);
        // Comment lines and blank lines are skipped between rows as well, and do not advance the
        // row index.
        if (t.empty() || t[0] == ';' || t[0] == '#' || t.rfind("META ", 0) == 0)
            continue;
        if (!row(t, n, out))
            break;
    }
    return n;
}
