// Reading and writing the remembered mappings: the file's kind and size first, then each line's shape and length.
#include "core/replay/remembered_mappings.h"

#include "core/files/file_kind.h"
#include "core/files/safe_replace.h"
#include "core/files/small_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
// Keeps capture paths with their mappings, and the last folder used, in a text file of
// tab-separated lines. Nothing is cached: find(), folder() and fileProblem() parse the file anew
// through read(), while remember() and rememberFolder() read it, change the contents and write
// everything back. Entries stand newest first, which decides what falls off at MaxCaptures. Fields
// are escaped on writing, so a tab or newline in a path cannot break up a line.
constexpr std::string_view kHeading = "# kld-testbench: the channel mapping chosen for each capture replayed";

// The file's text, or why it cannot be read (nothing, and no problem, when there is no file).
std::string load(const std::string &path, std::string &text)
{
    SmallFile file = readSmallFile(path, RememberedMappings::MaxFileBytes);
    switch (file.outcome) {
    case SmallFile::Outcome::Read:
        text = std::move(file.text);
        return {};
    // Having no file yet is an ordinary start: the text stays empty, and without a problem
    // remember() goes on to create the file.
    case SmallFile::Outcome::Missing:
        return {};
    case SmallFile::Outcome::NotRegular:
        return path + ": " + notRegularFileReason(file.mode);
    case SmallFile::Outcome::TooLarge:
        return path + ": larger than a file of remembered mappings can be";
    case SmallFile::Outcome::Failed:
        break;
    }
    return path + ": " + std::strerror(file.error);
}

// Doubling the backslash keeps a literal "\t" in a path apart from an escaped tab. Other control
// bytes become hex, 0x1B as \x1B, and bytes from 0x80 up pass unchanged, so UTF-8 names stay
// readable.
std::string escaped(std::string_view field)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (u < 0x20 || u == 0x7F)
            out += {'\\', 'x', Hex[u >> 4], Hex[u & 15]};
        else
            out += c;
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The field as written, or nothing for an escape that is none or a field longer than `limit`.
std::optional<std::string> unescaped(std::string_view field, size_t limit)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt; // escaped when written
        if (c == '\\') {
            if (++i == field.size())
                return std::nullopt;
            switch (field[i]) {
            // c already holds the backslash.
            case '\\':
                break;
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case 'x': {
                // i stands on the x, so both digits must lie at i + 1 and i + 2. A bad first digit
                // makes lo negative too, so one test covers both; "1F" gives 1 * 16 + 15 = 31.
                const int hi = i + 2 < field.size() ? hexDigit(field[i + 1]) : -1;
                const int lo = hi >= 0 ? hexDigit(field[i + 2]) : -1;
                if (lo < 0)
                    return std::nullopt;
                c = char(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        out += c;
        // The limit counts decoded bytes, so a path is not refused for the length its escapes add.
        if (out.size() > limit)
            return std::nullopt;
    }
    return out;
}

std::optional<int> count(std::string_view field)
{
    // Two digits at most keep atoi() from overflowing: "16" passes, while "17", "-1" and an empty
    // field do not.
    if (field.empty() || field.size() > 2
        || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::atoi(std::string(field).c_str());
    return n <= 16 ? std::optional<int>(n) : std::nullopt;
}

// A sample rate in Hz as written: decimal digits, 1 Hz to 10^15 Hz.
std::optional<uint64_t> rate(std::string_view field)
{
    // Sixteen digits are what 10^15 needs, and any such number fits 64 bits, so stoull() cannot
    // throw here.
    if (field.empty() || field.size() > 16
        || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const uint64_t hz = std::stoull(std::string(field));
    return hz >= 1 && hz <= 1'000'000'000'000'000 ? std::optional<uint64_t>(hz) : std::nullopt;
}

// Empty fields are kept and there is always at least one, so read() may look at f[0] even for an
// empty line. Splitting stops at seven, one more than the longest kind of line has, which is
// enough to show that it does not fit.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    while (true) {
        const size_t tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos || out.size() > 6)
            return out;
        line.remove_prefix(tab + 1);
    }
}
} // namespace

RememberedMappings::RememberedMappings(std::string path) : m_path(std::move(path)) {}

RememberedMappings::Contents RememberedMappings::read() const
{
    Contents contents;
    std::string text;
    contents.problem = load(m_path, text);
    std::string_view rest = text;
    while (!rest.empty()) {
        // A last line without a newline makes find() return npos; the two minimums then take what
        // is left and keep remove_prefix() in range.
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // A carriage return within a path is written as \x0D, so a raw one here can only belong to
        // the line end.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> f = fields(line);
        if (f[0] == "folder" && f.size() == 2) {
            if (std::optional<std::string> folder = unescaped(f[1], MaxPathLength); folder && !folder->empty())
                contents.folder = *folder;
        } else if (f[0] == "capture" && (f.size() == 5 || f.size() == 6) && contents.entries.size() < MaxCaptures) {
            std::optional<std::string> capture = unescaped(f[1], MaxPathLength);
            std::optional<int> chain = count(f[2]), bus = count(f[3]);
            std::optional<std::string> map = unescaped(f[4], MaxMapLength);
            // Five fields mean that no sample rate was given, kept as 0. A sixth must be a valid
            // rate: rate() refuses 0, so a line with a written 0 is dropped, and write() leaves
            // the field out instead.
            const std::optional<uint64_t> hz = f.size() == 6 ? rate(f[5]) : std::optional<uint64_t>(0);
            // The first line for a capture wins, which is the newest, as remember() inserts at the
            // front.
            const bool taken = capture
                               && std::any_of(contents.entries.begin(), contents.entries.end(),
                                              [&](const Entry &e) { return e.capture == *capture; });
            if (capture && !capture->empty() && chain && bus && map && hz && !taken)
                contents.entries.push_back({*capture, {*map, *chain, *bus, *hz}});
        }
        // Anything else (the heading, a line out of shape) is left out.
    }
    return contents;
}

std::string RememberedMappings::write(const Contents &contents)
{
    std::string text(kHeading);
    text += '\n';
    if (!contents.folder.empty())
        text += "folder\t" + escaped(contents.folder) + "\n";
    for (const Entry &e : contents.entries)
        text += "capture\t" + escaped(e.capture) + "\t" + std::to_string(e.mapping.chainLength) + "\t"
                + std::to_string(e.mapping.busSize) + "\t" + escaped(e.mapping.map)
                + (e.mapping.sampleRateHz ? "\t" + std::to_string(e.mapping.sampleRateHz) : std::string()) + "\n";
    SafeReplaceOptions options;
    // Owner-only access, for a file that does not exist yet.
    options.newFileMode = 0600;
    options.createFolders = true;
    const SafeReplaceResult written = replaceFileSafely(m_path, text, options);
    if (written.ok)
        return {};
    // The message names the path that failed, or the file itself if none was given, then the step
    // if there is one, then the reason.
    return (written.failedPath.empty() ? m_path : written.failedPath) + ": "
           + (*written.step ? std::string(written.step) + ": " : std::string()) + written.reason;
}

std::optional<RememberedMapping> RememberedMappings::find(const std::string &capturePath) const
{
    // The loop's reference to the member keeps the temporary from read() alive until the loop
    // ends. A file that cannot be read gives no entries and so looks like a capture without a
    // mapping; fileProblem() tells them apart.
    for (const Entry &e : read().entries)
        if (e.capture == capturePath)
            return e.mapping;
    return std::nullopt;
}

std::string RememberedMappings::folder() const { return read().folder; }

std::string RememberedMappings::fileProblem() const { return read().problem; }

std::string RememberedMappings::remember(const std::string &capturePath, const RememberedMapping &mapping)
{
    // These are the limits read() applies, so a mapping that passes is not dropped as out of range
    // when the file is next read.
    if (capturePath.empty() || capturePath.size() > MaxPathLength || mapping.map.size() > MaxMapLength
        || mapping.chainLength < 0 || mapping.chainLength > 16 || mapping.busSize < 0 || mapping.busSize > 16
        || mapping.sampleRateHz > 1'000'000'000'000'000)
        return "the mapping is not one that can be remembered";
    Contents contents = read();
    // Contents from an unreadable file are empty, so writing now would replace everything
    // remembered with this one entry.
    if (!contents.problem.empty())
        return contents.problem;
    // Removing the old entry first keeps each capture single and moves a repeated one to the
    // front, so the resize below drops those remembered longest ago.
    std::erase_if(contents.entries, [&](const Entry &e) { return e.capture == capturePath; });
    contents.entries.insert(contents.entries.begin(), {capturePath, mapping});
    if (contents.entries.size() > MaxCaptures)
        contents.entries.resize(MaxCaptures);
    const size_t slash = capturePath.rfind('/');
    // "/data/a.vcd" gives "/data" and "/a.vcd" gives "/"; a bare name leaves the remembered folder
    // as it was.
    if (slash != std::string::npos)
        contents.folder = slash == 0 ? "/" : capturePath.substr(0, slash);
    return write(contents);
}

std::string RememberedMappings::rememberFolder(const std::string &folder)
{
    if (folder.empty() || folder.size() > MaxPathLength)
        return "the folder is not one that can be remembered";
    Contents contents = read();
    if (!contents.problem.empty())
        return contents.problem;
    // An unchanged folder spares rewriting the file.
    if (contents.folder == folder)
        return {};
    contents.folder = folder;
    return write(contents);
}
