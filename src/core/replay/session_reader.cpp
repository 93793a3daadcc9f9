// The sigrok session reader: the metadata INI, then the logic chunks in order, runs of equal samples as one change.
#include "core/replay/session_reader.h"

#include "core/replay/capture_open.h"
#include "core/replay/input_blocks.h"
#include "core/replay/reader_text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>
#include <zip.h>

namespace
{

// The zip's own error in words.
std::string zipError(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // Copied into a string before zip_error_fini, which frees what the error holds, its text
    // included.
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

const std::string kConvert = "; convert it with sigrok-cli -i FILE -O vcd and read the VCD";

} // namespace

SessionReader::~SessionReader()
{
    // The open entry is closed before the archive it reads from. zip_discard then lets the archive
    // go without writing anything, along with the descriptor it took over.
    if (m_file)
        zip_fclose(m_file);
    if (m_archive)
        zip_discard(m_archive);
}

std::unique_ptr<SessionReader> SessionReader::open(int fd, uint64_t sampleRateHz, bool saleaeHint,
                                                   CaptureProblem *problem)
{
    // The archive takes over the descriptor it is given, so it gets a duplicate and the caller's
    // stays open. The two share one file position, so the seek below moves the caller's as well.
    const int copy = ::dup(fd);
    if (copy < 0 || ::lseek(copy, 0, SEEK_SET) != 0) {
        *problem = {std::string("cannot read the archive: ") + std::strerror(errno), 0, 0};
        // Closed after the message is built, because close may change errno.
        if (copy >= 0)
            ::close(copy);
        return nullptr;
    }
    int error = 0;
    // ZIP_CHECKCONS has the library compare the archive's directory with its entries, refusing
    // inconsistent archives at once. When opening fails the duplicate is still ours and has to be
    // closed here.
    zip *archive = zip_fdopen(copy, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        ::close(copy);
        // A zip's directory is at its end: without it the file was cut short.
        *problem = {error == ZIP_ER_NOZIP ? "a zip archive cut short: its directory, at its end, is missing"
                                          : "a zip archive that cannot be read (" + zipError(error) + ")",
                    0, 0};
        return nullptr;
    }
    // From here the reader owns the archive, so a refusal in readMetadata closes it through the
    // destructor.
    std::unique_ptr<SessionReader> reader(new SessionReader);
    reader->m_archive = archive;
    if (!reader->readMetadata(sampleRateHz, saleaeHint, problem))
        return nullptr;
    return reader;
}

// Checks the version, reads the metadata whole, collects the keys of "device 1", then derives
// unit, channels and bit mask before findChunks lists the data. A refusal at one step leaves the
// later ones undone, and open then drops the reader.
bool SessionReader::readMetadata(uint64_t sampleRateHz, bool saleaeHint, CaptureProblem *problem)
{
    // Fills the problem and returns false, so a refusal is a single return statement.
    auto refuse = [&](std::string reason) {
        *problem = {std::move(reason), 0, 0};
        return false;
    };
    const zip_int64_t metadata = zip_name_locate(m_archive, "metadata", 0);
    if (metadata < 0) {
        // Looked at only once the sigrok metadata is missing, to give the user a more useful
        // answer than "no sigrok session".
        if (saleaeHint || zip_name_locate(m_archive, "meta.json", 0) >= 0)
            return refuse("a Saleae Logic 2 capture (.sal) cannot be read here: export it from Logic 2 as CSV");
        return refuse("a zip archive that is no sigrok session (it has no metadata entry)");
    }
    // The format's version: 2 (sigrok 0.4 and later), or 1 with the same layout.
    const zip_int64_t versionEntry = zip_name_locate(m_archive, "version", 0);
    // An archive without a version entry is read on. One whose entry cannot be read gives an empty
    // version and is refused.
    if (versionEntry >= 0) {
        char v[8] = {};
        zip_file *f = zip_fopen_index(m_archive, zip_uint64_t(versionEntry), 0);
        // At most 7 bytes are read, enough for one digit and a line end; longer content matches
        // neither known version.
        const zip_int64_t n = f ? zip_fread(f, v, sizeof v - 1) : -1;
        if (f)
            zip_fclose(f);
        const std::string_view version = ReaderText::trimmed(std::string_view(v, n > 0 ? size_t(n) : 0));
        if (version != "1" && version != "2")
            return refuse("a sigrok session of format version " + ReaderText::quoted(version)
                          + ", which this program does not read (it reads versions 1 and 2)" + kConvert);
    }

    zip_stat_t st;
    zip_stat_init(&st);
    // The size may be used only if libzip marks it as known in `valid`.
    if (zip_stat_index(m_archive, zip_uint64_t(metadata), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return refuse("the session's metadata entry cannot be read");
    // Tested before the buffer is made, so a huge stated size cannot cause a huge allocation.
    if (st.size > SessionLimits::MaxMetadataBytes)
        return refuse("the session's metadata entry states " + std::to_string(st.size)
                      + " bytes, more than the 64 KiB a session's metadata takes");
    std::string text(size_t(st.size) + 1, '\0');
    zip_file *f = zip_fopen_index(m_archive, zip_uint64_t(metadata), 0);
    if (!f)
        return refuse("the session's metadata entry cannot be read (" + std::string(zip_strerror(m_archive)) + ")");
    // One byte more than stated, to see an entry that holds more than it says.
    const zip_int64_t got = zip_fread(f, text.data(), text.size());
    // The text belongs to the open entry and must be copied before zip_fclose.
    const std::string why = got < 0 ? zip_file_strerror(f) : "";
    zip_fclose(f);
    if (got < 0)
        return refuse("the session's metadata entry cannot be read (" + why + ")");
    // Catches both directions: an entry that ends early gives fewer bytes, and one that runs on
    // fills the extra byte.
    if (uint64_t(got) != st.size)
        return refuse("the session's metadata entry holds other than the " + std::to_string(st.size)
                      + " bytes it states");
    text.resize(size_t(got));

    // The INI text: "[device 1]" with its keys; the other sections are not needed.
    std::string section;
    std::map<std::string, std::string> device;
    std::map<uint32_t, std::string> probes;
    uint32_t lineNo = 0;
    std::string sigrokVersion;
    // A last line without a line break ends at the text's size, and `at` then passes it and stops
    // the loop. Text that does end in a break gives one empty line more, which is skipped.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = ReaderText::trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails here too, so at least two characters remain for the substring
            // below.
            if (line.back() != ']')
                return refuse("line " + std::to_string(lineNo) + " of the session's metadata is no [section]");
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // Split at the first '=', so a value may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return refuse("line " + std::to_string(lineNo) + " of the session's metadata is no key=value");
        const std::string key(ReaderText::trimmed(line.substr(0, eq)));
        const std::string value(ReaderText::trimmed(line.substr(eq + 1)));
        if (section == "global" && key == "sigrok version")
            sigrokVersion = value;
        // After the shape checks, so a malformed line is refused in whatever section it stands,
        // while keys are taken from this one device.
        if (section != "device 1")
            continue;
        uint32_t n = 0;
        // "probe3" is channel 3. A key that starts with "probe" but has no number after it is kept
        // among the ordinary keys.
        if (key.rfind("probe", 0) == 0 && ReaderText::parseUnsigned(std::string_view(key).substr(5), &n)) {
            // Channels count from 1, and 8 bytes of 8 bits make 64 the highest that a sample can
            // hold.
            if (n == 0 || n > SessionLimits::MaxUnitSize * 8)
                return refuse("the session names a channel " + key + ", beyond the 64 a session holds");
            // The map sorts by number, so channels come out in bit order whatever the order of the
            // lines; a number given twice keeps its last name.
            probes[n] = value;
        } else {
            device[key] = value;
        }
    }
    m_header.format = "sigrok session";
    m_header.writer = sigrokVersion.empty() ? "" : "sigrok " + ReaderText::printable(sigrokVersion);
    m_header.sampled = true;

    uint32_t analog = 0;
    if (device.count("total analog"))
        ReaderText::parseUnsigned(device["total analog"], &analog);
    // The analog count only chooses which refusal is told: a session with both kinds of channel is
    // read for its logic channels.
    if (probes.empty()) {
        if (analog > 0)
            return refuse("an analog-only capture: this program replays logic levels; record the chips' lines as "
                          "logic channels (in PulseView: the D channels)");
        return refuse("a sigrok session with no logic channels");
    }
    // This range is what lets a sample be copied into one 64-bit value, and it rules out a
    // division by zero in the sample counts.
    if (!device.count("unitsize") || !ReaderText::parseUnsigned(device["unitsize"], &m_unitSize) || m_unitSize == 0
        || m_unitSize > SessionLimits::MaxUnitSize)
        return refuse("the session's unitsize is not 1 to 8 bytes: "
                      + ReaderText::quoted(device.count("unitsize") ? device["unitsize"] : ""));
    // The caller's rate is only the fallback: a rate named in the session replaces it.
    uint64_t rate = sampleRateHz;
    if (device.count("samplerate") && !parseSampleRate(device["samplerate"], &rate))
        return refuse("the session's sample rate " + ReaderText::quoted(device["samplerate"])
                      + " is not a rate (such as 24 MHz)");
    if (rate == 0) {
        refuse("the session names no sample rate: give it (--samplerate)");
        // Set after refuse, which assigns the whole problem and would clear the flag. It tells the
        // caller that asking for a rate can help.
        problem->needsSampleRate = true;
        return false;
    }
    // One tick is one sample: at 24 MHz the unit is 1/24000000 of a second, and the sample number
    // serves as the time.
    m_header.unit = {1, rate};
    for (const auto &[n, name] : probes) {
        // The earlier limit was for the largest sample; this one is for the session's own: with
        // 1-byte samples, probe9 is refused.
        if (n > m_unitSize * 8)
            return refuse("the session names channel probe" + std::to_string(n) + ", beyond its "
                          + std::to_string(m_unitSize) + "-byte samples");
        m_header.channels.push_back({ReaderText::printable(name)});
        // m_bits runs parallel to the header's channels, so a change's channel index finds its
        // name there. probe3 gives bit 2 and adds 0x04 to the mask.
        m_bits.push_back(uint8_t(n - 1));
        m_mask |= uint64_t(1) << (n - 1);
    }
    const std::string capturefile = device.count("capturefile") ? device["capturefile"] : "logic-1";
    return findChunks(capturefile, problem);
}

// Sorts the archive's entries into reading order by their names alone; their contents are first
// looked at in nextBlock.
bool SessionReader::findChunks(const std::string &capturefile, CaptureProblem *problem)
{
    // "logic-1-1", "logic-1-2", … in numeric order, or an older session's single "logic-1".
    std::vector<std::pair<uint64_t, uint64_t>> numbered; // number, index
    zip_int64_t single = -1;
    const zip_int64_t entries = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(m_archive, zip_uint64_t(i), 0);
        if (!name)
            continue;
        const std::string_view n(name);
        uint64_t number = 0;
        if (n == capturefile)
            single = i;
        else if (n.size() > capturefile.size() + 1 && n.substr(0, capturefile.size()) == capturefile
                 && n[capturefile.size()] == '-'
                 && ReaderText::parseUnsigned(n.substr(capturefile.size() + 1), &number))
            numbered.push_back({number, uint64_t(i)});
    }
    // Sorted as numbers, since by name "logic-1-10" would come before "logic-1-2".
    std::sort(numbered.begin(), numbered.end());
    // Samples carry no time of their own, so a missing chunk would shift all that follow it. The
    // k-th number must be k + 1: with 1, 2, 4 the third test fails and names chunk 3.
    for (size_t k = 0; k < numbered.size(); ++k)
        if (numbered[k].first != k + 1) {
            *problem = {"the session's chunk " + capturefile + "-" + std::to_string(k + 1) + " is missing (the next is "
                            + capturefile + "-" + std::to_string(numbered[k].first) + ")",
                        0, 0};
            return false;
        }
    // The unnumbered entry counts only when there are no numbered ones. With neither, the list
    // stays empty and reading ends at once without a change.
    if (numbered.empty() && single >= 0)
        m_chunks.push_back(uint64_t(single));
    for (const auto &[number, index] : numbered)
        m_chunks.push_back(index);
    // Room for a full read behind the start of a cut sample, which is shorter than the largest
    // unit.
    m_block.reset(new uint8_t[InputBlocks::BlockBytes + SessionLimits::MaxUnitSize]);
    return true;
}

// Keeps the first problem, ends the reading for good, and returns false so that nextBlock can pass
// it straight on.
bool SessionReader::fail(std::string reason)
{
    if (!m_problem)
        m_problem = CaptureProblem{std::move(reason), 0, 0};
    m_ended = true;
    return false;
}

bool SessionReader::nextBlock()
{
    // Whole samples only: a sample a read cut in two waits at the block's start for its rest.
    const size_t rest = m_blockBytes - m_blockAt;
    // The leftover is shorter than one sample, since read asks for more only then. memmove,
    // because source and target may overlap.
    std::memmove(m_block.get(), m_block.get() + m_blockAt, rest);
    m_blockBytes = rest;
    m_blockAt = 0;
    // Repeats until one whole sample is there, which may take several short reads or the step into
    // the next chunk.
    while (m_blockBytes < m_unitSize) {
        if (!m_file) {
            // No open entry but bytes left over means that the last chunk ended in mid-sample; its
            // rest is not looked for in the next chunk.
            if (m_blockBytes)
                return fail("the chunk " + m_chunk.name + " ends inside a sample");
            if (m_chunkAt == m_chunks.size()) {
                m_ended = true;
                return false;
            }
            const uint64_t index = m_chunks[m_chunkAt++];
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(m_archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !st.name)
                return fail("a chunk of the session cannot be read (" + std::string(zip_strerror(m_archive)) + ")");
            m_chunk = {st.name, st.size, 0};
            // Checked before anything is read: 5 bytes cannot be 2-byte samples.
            if (st.size % m_unitSize != 0)
                return fail("the chunk " + m_chunk.name + " states " + std::to_string(st.size)
                            + " bytes, not a whole number of " + std::to_string(m_unitSize) + "-byte samples");
            m_file = zip_fopen_index(m_archive, index, 0);
            if (!m_file)
                return fail("the chunk " + m_chunk.name + " cannot be read (" + zip_strerror(m_archive) + ")");
        }
        // Appended behind the leftover bytes, which is why the buffer is larger than one block.
        const zip_int64_t got = zip_fread(m_file, m_block.get() + m_blockBytes, InputBlocks::BlockBytes);
        if (got < 0) {
            std::string why = zip_file_strerror(m_file);
            // The entry stays open after a failure; m_ended stops further reads and the destructor
            // closes it.
            return fail("the chunk " + m_chunk.name + " cannot be read (" + why + ")");
        }
        m_chunk.read += uint64_t(got);
        // Counted as the data arrives, so an entry that unpacks to more than it states is stopped
        // at the first read past that size.
        if (m_chunk.read > m_chunk.size)
            return fail("the chunk " + m_chunk.name + " holds more than the " + std::to_string(m_chunk.size)
                        + " bytes its entry states");
        // Zero bytes is the entry's end. It is closed and cleared first, so the loop's next turn
        // opens the following chunk or ends the capture.
        if (got == 0) {
            zip_fclose(m_file);
            m_file = nullptr;
            if (m_chunk.read != m_chunk.size)
                return fail("the chunk " + m_chunk.name + " ends after " + std::to_string(m_chunk.read) + " of the "
                            + std::to_string(m_chunk.size) + " bytes its entry states");
            continue;
        }
        m_blockBytes += size_t(got);
    }
    return true;
}

// Turns one sample into one change per channel that differs, in channel order. The value must
// already be masked, and m_sample must still be this sample's number, as it becomes the time.
void SessionReader::changesOf(uint64_t value, size_t &n, std::span<LevelChange> out)
{
    // The first sample has nothing before it, so all channels report their starting level. Later,
    // XOR leaves the differing bits: from 0x04 to 0x05 only bit 0 is set.
    const uint64_t changed = m_sample == 0 ? m_mask : (value ^ m_value);
    m_value = value;
    for (size_t c = 0; c < m_bits.size(); ++c) {
        const uint8_t bit = m_bits[c];
        if (!((changed >> bit) & 1))
            continue;
        const LevelChange change{m_sample, uint32_t(c), (value >> bit) & 1 ? Level::High : Level::Low};
        // Changes that no longer fit the caller's span wait in m_pending, so a sample is not split
        // or lost. read empties that list before it decodes another sample, so the waiting ones
        // keep their order.
        if (n < out.size())
            out[n++] = change;
        else
            m_pending[m_pendingCount++] = change;
    }
}

size_t SessionReader::read(std::span<LevelChange> out)
{
    size_t n = 0;
    // Changes left from the previous call go out first, being older than anything still in the
    // block. If they fill the span, the loop below does not run and decoding waits.
    while (m_pendingAt < m_pendingCount && n < out.size())
        out[n++] = m_pending[m_pendingAt++];
    if (m_pendingAt == m_pendingCount)
        m_pendingAt = m_pendingCount = 0;
    while (n < out.size() && !m_ended) {
        // At the end or on a failure, the changes gathered so far are still returned; a failure's
        // reason stays in m_problem.
        if (m_blockBytes - m_blockAt < m_unitSize && !nextBlock())
            break;
        const uint8_t *p = m_block.get() + m_blockAt;
        const size_t samples = (m_blockBytes - m_blockAt) / m_unitSize;
        // Multiplying copies the one-byte mask into all eight bytes of a word: 0x05 becomes
        // 0x0505050505050505. It is used only for 1-byte samples.
        const uint64_t lanes = m_mask * 0x0101010101010101ull;
        size_t i = 0;
        while (i < samples && n < out.size()) {
            // The first sample is kept out of the fast path, since it has to report its levels
            // even if they equal the initial m_value.
            if (m_unitSize == 1 && m_sample > 0) {
                // Runs of one level, eight samples at a time.
                const uint64_t same = m_value * 0x0101010101010101ull;
                uint64_t word;
                // The bounds test comes first so that the eight-byte load stays within the block's
                // samples. Masked XOR gives zero when all eight samples repeat the current levels;
                // otherwise they are taken one at a time below.
                while (i + 8 <= samples && (std::memcpy(&word, p + i, 8), ((word ^ same) & lanes) == 0)) {
                    i += 8;
                    m_sample += 8;
                }
                if (i == samples)
                    break;
            }
            // Cleared first, since a sample shorter than 8 bytes fills only the low ones.
            uint64_t value = 0;
            std::memcpy(&value, p + i * m_unitSize, m_unitSize); // little-endian, as sigrok writes
            // Bits of channels the session does not name are dropped, so their movement causes no
            // change.
            value &= m_mask;
            if (m_sample == 0 || value != m_value)
                changesOf(value, n, out);
            // Counted only after changesOf, which reads the number both as the time and as the
            // mark of the first sample.
            ++m_sample;
            ++i;
        }
        // Moves on by the samples actually used, so when the span fills in mid-block the next call
        // resumes at the following sample.
        m_blockAt += i * m_unitSize;
    }
    return n;
}
