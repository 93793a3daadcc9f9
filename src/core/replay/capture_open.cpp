// The format of a capture found from its first bytes, and the reader for it.
#include "core/replay/capture_open.h"

#include "core/replay/csv_reader.h"
#include "core/replay/input_blocks.h"
#include "core/replay/session_reader.h"
#include "core/replay/vcd_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The most bytes looked at to decide the format: a VCD's first keyword, a CSV's first lines.
constexpr size_t kSniffBytes = size_t(16) << 10;

enum class Format { Undecided, Vcd, Zip, Csv, Unknown };

bool endsWith(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

Format formatOf(std::string_view start, bool complete, bool csvHint)
{
    if (start.size() >= 4 && start.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return Format::Zip;
    if (start.size() < 4 && !complete)
        return Format::Undecided;
    if (start.find('\0') != std::string_view::npos)
        return Format::Unknown;
    if (VcdReader::looksLike(start))
        return Format::Vcd;
    if (CsvReader::looksLike(start, complete))
        return Format::Csv;
    if (!complete)
        return Format::Undecided;
    // A single column, say, is a CSV only where the name says so.
    return csvHint ? Format::Csv : Format::Unknown;
}

CaptureOpening problem(std::string reason, uint64_t byteOffset = 0)
{
    CaptureOpening o;
    o.problem = {std::move(reason), 0, byteOffset};
    return o;
}

} // namespace

CaptureOpening openCapture(const CaptureSource &source, std::string_view nameHint, const CaptureOptions &options)
{
    int fd = source.fd;
    bool owned = false;
    if (fd < 0) {
        // Without waiting for a named pipe's writer: that wait is the reads', which a stop ends
        // even when it came before the wait began.
        fd = ::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The reasons leave the path out: every caller tells them after the file's name.
        if (fd < 0)
            return problem(std::strerror(errno));
        owned = true;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode))) {
            ::close(fd);
            return problem(S_ISDIR(st.st_mode) ? "a folder, not a capture file" : "a disk device, not a capture file");
        }
        if (nameHint.empty())
            nameHint = source.path;
    }
    auto input = std::make_unique<InputBlocks>(fd, owned, options.stop);

    // Enough of the start to tell the format; a pipe may bring it in several pieces.
    std::string start;
    Format format = Format::Undecided;
    while (format == Format::Undecided) {
        const size_t had = start.size();
        start.resize(kSniffBytes);
        const size_t n = input->read(start.data() + had, kSniffBytes - had);
        start.resize(had + n);
        const bool complete = n == 0 || start.size() == kSniffBytes;
        if (n == 0 && input->status() == InputBlocks::Status::Stopped)
            return problem("stopped before the capture's format was known");
        if (n == 0 && input->status() == InputBlocks::Status::Failed)
            return problem(input->errorText(), start.size());
        format = formatOf(start, complete, endsWith(nameHint, ".csv"));
    }
    const std::string_view hint = nameHint;
    if (start.empty() && format != Format::Zip)
        return problem("the capture is empty");
    switch (format) {
    case Format::Vcd: {
        input->putBack(std::move(start));
        CaptureOpening o;
        o.reader = VcdReader::open(std::move(input), &o.problem);
        return o;
    }
    case Format::Zip: {
        const bool saleae = endsWith(hint, ".sal");
        // A zip's directory is at its end: it is read from a file, not from a pipe.
        if (!input->isSeekable())
            return problem(saleae ? "a Saleae Logic 2 capture (.sal) cannot be read here: export it from Logic 2 as CSV"
                                  : "a sigrok session (.sr) is a zip archive, read from its end, so it cannot come "
                                    "through a pipe: give its file name, redirect it (< FILE.sr), or convert it "
                                    "(sigrok-cli -i FILE.sr -O vcd)");
        CaptureOpening o;
        o.reader = SessionReader::open(input->fd(), options.sampleRateHz, saleae, &o.problem);
        return o;
    }
    case Format::Csv: {
        input->putBack(std::move(start));
        CaptureOpening o;
        o.reader = CsvReader::open(std::move(input), options.sampleRateHz, &o.problem);
        return o;
    }
    default:
        return problem("not a capture this program reads (VCD, sigrok session .sr or CSV); a logic analyser's "
                       "program can convert to VCD (sigrok-cli -i FILE -O vcd)");
    }
}

bool parseSampleRate(std::string_view text, uint64_t *hz)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // The unit: Hz after an optional k, M or G (sigrok's size strings), or none at all.
    uint64_t scale = 1;
    if (endsWith(text, "hz"))
        text.remove_suffix(2);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty()) {
        switch (text.back()) {
        case 'k':
        case 'K':
            scale = 1'000;
            break;
        case 'M':
            scale = 1'000'000;
            break;
        case 'G':
        case 'g':
            scale = 1'000'000'000;
            break;
        default:
            break;
        }
        if (scale != 1)
            text.remove_suffix(1);
    }
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Digits with at most one decimal point; the value times the scale must be whole.
    uint64_t whole = 0, fraction = 0, fractionScale = 1;
    bool point = false, digits = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        digits = true;
        if (point) {
            if (fractionScale >= 1'000'000'000)
                return false;
            fraction = fraction * 10 + uint64_t(c - '0');
            fractionScale *= 10;
        } else {
            if (whole > 1'000'000'000'000'000)
                return false;
            whole = whole * 10 + uint64_t(c - '0');
        }
    }
    if (!digits)
        return false;
    constexpr uint64_t kMax = 1'000'000'000'000'000;
    if (whole > kMax / scale)
        return false;
    // fraction / fractionScale * scale must be a whole number.
    if ((fraction * scale) % fractionScale != 0)
        return false;
    const uint64_t value = whole * scale + fraction * scale / fractionScale;
    if (value == 0 || value > kMax)
        return false;
    *hz = value;
    return true;
}
