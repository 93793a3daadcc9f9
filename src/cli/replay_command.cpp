// The replay command: reading a capture block by block into a replay, the writes printed as they are found, the summary and the check.
#include "cli/replay_command.h"

#include "cli/board_text.h"
#include "cli/cli_program.h"
#include "cli/message_text.h"
#include "cli/replay_expect.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_words.h"
#include "core/replay/capture_open.h"
#include "core/replay/capture_replay.h"
#include "core/replay/channel_mapping.h"
#include "core/replay/replay_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each kind of fault is told on stderr this many times; after that it is counted.
constexpr uint64_t FaultLinesPerKind = 20;
// Level changes asked of the reader at a time.
constexpr size_t ChangesPerRead = 4096;

// What the command line asked for. checkReplay() fills it in and moves it into the function it
// returns, and runReplay() only reads it.
struct ReplayRequest {
    std::string path;
    bool show = false;
    bool json = false;
    bool jsonl = false;
    MappingRequest map;
    // 0 means that no rate was given.
    uint64_t sampleRateHz = 0;
    // Set, it also asks for the displays, with or without the word show.
    std::optional<double> atSeconds;
    // 0 means that --glitch was not given, and the replay's own setting is then left as it is.
    double glitchSeconds = 0;
    std::optional<Expectation> expect;
};

// A message on stderr. What a capture names (its channels, its writer) is in it as the file has it,
// so it is made safe for the terminal here, as every message is.
void tell(CliSession &session, const std::string &message)
{
    session.out().flush(); // so the writes before it come first on a terminal
    session.err() << CliName << ": " << safeMessage(message) << "\n";
    session.err().flush();
}

// "1,240,000".
std::string grouped(uint64_t n)
{
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits left, itself
        // included, but not before the first: for 1240000 that is at index 1 (6 left) and index 4
        // (3 left).
        if (i && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string plural(uint64_t n, std::string_view one, std::string_view many)
{
    // Only exactly 1 takes the singular, so 0 reads "0 changes".
    return grouped(n) + " " + std::string(n == 1 ? one : many);
}

std::string jsonString(std::string_view text)
{
    std::string s = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        default:
            // JSON does not allow raw control characters in a string. Bytes from 0x80 up are
            // copied as they are, so UTF-8 text stays UTF-8; the cast keeps them from looking
            // negative and being escaped here.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                s += escaped;
            } else {
                s += c;
            }
        }
    }
    return s + "\"";
}

std::string secondsText(int64_t ticks, const TimeUnit &unit)
{
    char text[40];
    // Twelve significant digits without trailing zeros. The result goes into the JSON without
    // quotes, and a form such as 1e-06 is still a JSON number.
    std::snprintf(text, sizeof text, "%.12g", double(ticks) * unitSeconds(unit));
    return text;
}

// The reader's words about the file named `path`, shown as `name`: where they repeat the path as it
// was given, it is shown as every path is (so 128 KiB given is not told twice in full).
std::string problemText(const std::string &name, const std::string &path, const CaptureProblem &problem)
{
    std::string reason = problem.reason;
    // An empty path would be found at every position and the loop would not end, so it is kept
    // out. The search goes on behind the inserted name, so a name that contains the path is not
    // replaced again.
    if (!path.empty() && name != path)
        for (size_t at = reason.find(path); at != std::string::npos; at = reason.find(path, at + name.size()))
            reason.replace(at, path.size(), name);
    std::string where = name;
    // A line number is preferred to a byte offset, and 0 in either means there is none to show.
    if (problem.line)
        where.append(":").append(std::to_string(problem.line));
    else if (problem.byteOffset)
        where += ": byte " + std::to_string(problem.byteOffset);
    return where + ": " + reason;
}

// Tells the writes and faults as the replay finds them.
class Printer final : public ReplaySink
{
public:
    Printer(CliSession &session, const TimeUnit &unit, bool sampled, bool listWrites, bool jsonl, bool keepWrites)
        : m_session(session), m_unit(unit), m_sampled(sampled), m_list(listWrites), m_jsonl(jsonl), m_keep(keepWrites)
    {
    }

    void replayWrite(const ReplayWrite &w) override
    {
        // Kept before the test for listing, because a script check needs the writes even when the
        // displays are shown instead of the list.
        if (m_keep)
            writes.push_back(w);
        if (!m_list)
            return;
        std::ostream &out = m_session.out();
        if (!m_jsonl) {
            // Times are padded on the left to a width of 14 so that the writes line up; a longer
            // time is printed in full.
            std::string time = timeText(w.time, m_unit);
            if (time.size() < 14)
                time.insert(0, 14 - time.size(), ' ');
            out << time << "  " << writeText(w) << '\n';
            return;
        }
        // What a byte written to the user font register means depends on where the font pointer
        // stood before the write, so that value is passed along with the data.
        const std::string meaning = w.address == Reg::UserFont.address ? fontByteMeaning(w.fontPointerBefore, w.data)
                                                                       : registerValueMeaning(w.address, w.data);
        out << "{\"type\":\"write\",\"time\":" << jsonString(timeText(w.time, m_unit))
            << ",\"seconds\":" << secondsText(w.time, m_unit) << ",\"chip\":" << jsonString(chipText(w.bus, w.chip));
        // A chip on the chain is told by its position, one on the bus by its address too. The
        // driver number counts from 1, so driver 1 is 0x4F + 1 = 0x50.
        if (w.bus == ChipGroup::Chain)
            out << ",\"chipType\":\"KLD7140\",\"chainPosition\":" << int(w.chip);
        else
            out << ",\"chipType\":\"KLD7141\",\"i2cAddress\":\"0x" << hexText(unsigned(0x4F + w.chip), 2)
                << "\",\"driver\":" << int(w.chip);
        out << ",\"register\":" << jsonString(registerName(w.address)) << ",\"address\":\"0x" << hexText(w.address, 2)
            << "\",\"value\":\"0x" << hexText(w.data, 2) << "\",\"meaning\":" << jsonString(meaning) << "}\n";
    }

    // In the JSON lines every fault is written, in its place among the writes. The limit per kind
    // applies only to the messages on stderr.
    void replayFault(const ReplayFault &f) override
    {
        const std::string text = faultText(f, m_unit, m_sampled);
        if (m_list && m_jsonl)
            m_session.out() << "{\"type\":\"fault\",\"time\":" << jsonString(timeText(f.time, m_unit))
                            << ",\"seconds\":" << secondsText(f.time, m_unit)
                            << ",\"kind\":" << jsonString(faultKindName(f.kind)) << ",\"text\":" << jsonString(text)
                            << "}\n";
        if (f.kind == FaultKind::I2cOtherDevice)
            return; // counted in the summary
        uint64_t &told = m_told[size_t(f.kind)];
        // The counter stops at 21. Faults 1 to 20 are told, number 21 brings the single line
        // saying that more are only counted, and from then on this returns early.
        if (told > FaultLinesPerKind)
            return;
        ++told;
        if (told <= FaultLinesPerKind)
            tell(m_session, timeText(f.time, m_unit) + ": " + text);
        else
            tell(m_session,
                 "further faults of this kind (" + std::string(faultKindName(f.kind)) + ") are counted, not told");
    }

    // Filled only when the constructor was given keepWrites; runReplay() compares it with a
    // script's writes once the replay is finished.
    std::vector<ReplayWrite> writes;

private:
    CliSession &m_session;
    TimeUnit m_unit;
    bool m_sampled, m_list, m_jsonl, m_keep;
    // One counter for each FaultKind, indexed by its value and starting at 0.
    std::array<uint64_t, FaultKindCount> m_told{};
};

// Whether standard input or the file is something that arrives over time (a pipe, a terminal).
bool arrivesLive(const std::string &path)
{
    struct stat info = {};
    const int result = path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    // Standard input redirected from a regular file is not live. A path that stat() cannot look up
    // counts as live, which does no harm here because opening the capture comes next and reports
    // its own failure.
    return result != 0 || !S_ISREG(info.st_mode);
}

// Where --at stopped the reading: its time, and whether the capture went on past it.
struct StoppedAt {
    int64_t time = 0;
    bool cut = false; // else the capture ended before it
};

// Reads the counts only after the replay is finished, since finish() settles the end of the span
// and the last phases. A part of the text appears only where there is something to say about it.
// The caller passes the result through tell(), which makes the names from the capture fit for a
// terminal.
std::string summaryText(const std::string &name, const CaptureHeader &header, const CaptureReader &reader,
                        const CaptureReplay &replay, const ChannelMapping &mapping, std::optional<StoppedAt> at)
{
    const ReplayCounts &c = replay.counts();
    const TimeUnit &unit = header.unit;
    std::string s = "replay of " + name + ": " + header.format;
    if (!header.writer.empty())
        s += ", written by " + header.writer;
    s += header.sampled ? ", " + rateText(unit) + " sample rate" : ", timescale " + unitText(unit);
    s += "\n  span: ";
    if (c.anyTime) {
        // The capture's own span: a --at past its end moves the chips' clock, not the capture's end.
        const int64_t end = at && !at->cut ? std::max(reader.lastTime(), c.lastTime) : replay.now();
        s += timeText(c.firstTime, unit) + " to " + timeText(end, unit) + " ("
             + durationText(double(end - c.firstTime) * unitSeconds(unit)) + ")";
    } else {
        // A capture can be cut before its first change, and that must not read as if the whole
        // capture were empty.
        s += at && at->cut ? "no change before --at" : "no change at all";
    }
    s += "; " + plural(c.changes, "change", "changes") + " read";
    s += " (x: " + grouped(reader.unknownCount()) + ", z: " + grouped(reader.releasedCount()) + ")";
    if (at)
        s += at->cut ? "; read up to --at " + timeText(at->time, unit)
                     : "; --at " + timeText(at->time, unit) + " is past its end: the chips as they are then";
    s += "\n";
    std::vector<std::string> names;
    for (const CaptureChannel &channel : header.channels)
        names.push_back(channel.name);
    std::string channels;
    // At most 64 names are written out so that a capture with very many channels does not flood
    // the summary: 70 channels give 64 names and "and 6 more".
    for (size_t i = 0; i < names.size() && i < 64; ++i)
        channels += (i ? ", " : "") + names[i];
    if (names.size() > 64)
        channels += " and " + grouped(names.size() - 64) + " more";
    s += "  channels: " + channels + "\n";
    std::string guessed;
    // Roles the user did not map are named as guessed, so a wrong guess can be corrected in the
    // --map text printed beside it.
    for (Role r : AllRoles)
        if (mapping.has(r) && mapping.guessed[size_t(r)])
            guessed += std::string(guessed.empty() ? "" : ", ") + std::string(roleName(r));
    s += "  mapping: --map " + shellWord(mappingText(mapping, header.channels))
         + (guessed.empty() ? "" : " (guessed: " + guessed + ")") + "\n";
    if (header.idleGapsShortened)
        s += "  idle gaps longer than 10 ms were shortened to 10 ms when this was recorded, so times after such a "
             "gap are earlier than they were\n";
    // A set of lines with no traffic is told only where the other had none either.
    if (mapping.spi() && (replay.sawChain() || !replay.sawBus())) {
        s += "  KLD7140 chain: " + plural(c.frames, "LOAD frame", "LOAD frames");
        // Tells where the chain's length comes from: the user's --drivers first, then the first
        // frame of whole words, and otherwise the length the replay uses when it has neither.
        if (replay.chainLengthGiven())
            s += "; " + plural(uint64_t(replay.chainLength()), "chip", "chips") + " on the chain (--drivers)";
        else if (replay.chainLengthFound())
            s += "; the first of whole words held " + std::to_string(c.firstWholeFrameBits)
                 + " bits: " + plural(uint64_t(replay.chainLength()), "chip", "chips") + " on the chain";
        else
            s += "; no frame of whole words, so " + plural(uint64_t(replay.chainLength()), "chip is", "chips are")
                 + " shown";
        if (c.framesOfOtherLength)
            s += "; " + plural(c.framesOfOtherLength, "frame", "frames") + " of another length";
        s += "\n";
    }
    if (mapping.i2c() && (replay.sawBus() || !replay.sawChain())) {
        s += "  KLD7141 bus: " + plural(c.i2cChipTransactions, "transaction", "transactions") + " to the chips' "
             + "addresses";
        // With no known chip the size is left out altogether.
        if (replay.busSize() > 0)
            s += "; " + plural(uint64_t(replay.busSize()), "chip", "chips") + " on the bus"
                 + (replay.chainLengthGiven() || c.i2cChipTransactions == 0 ? std::string(" (--drivers)")
                                                                            : " (up to the highest address written)");
        std::string answered;
        // Bit k stands for the address 0x50 + k, so the mask 0b101 prints "0x50, 0x52".
        for (int k = 0; k < 16; ++k)
            if (c.chipAddressesAnswered & (1u << k))
                answered += std::string(answered.empty() ? "" : ", ") + "0x" + hexText(unsigned(0x50 + k), 2);
        if (!answered.empty())
            s += "; acknowledged at " + answered;
        s += "\n";
    }
    // Separate from the bus paragraph above, so traffic to other devices is still told when that
    // paragraph is left out.
    if (mapping.i2c()) {
        std::string others;
        uint64_t otherTotal = 0;
        for (size_t a = 0; a < c.otherDevices.size(); ++a)
            if (c.otherDevices[a]) {
                others += std::string(others.empty() ? "" : ", ") + "0x" + hexText(unsigned(a), 2) + " ("
                          + grouped(c.otherDevices[a]) + ")";
                otherTotal += c.otherDevices[a];
            }
        if (otherTotal)
            s += "  I2C to other devices, counted, not decoded: " + plural(otherTotal, "transaction", "transactions")
                 + ": " + others + "\n";
    }
    if (mapping.has(Role::Blink)) {
        s += "  BLINK (" + header.channels[mapping.of(Role::Blink)].name
             + "): " + plural(c.blinkChanges, "change", "changes");
        // Without a measured phase there is no shortest or longest to print, and only the number
        // of changes is given.
        if (c.blinkPhases) {
            s += ", phases of " + durationText(double(c.blinkShortestPhase) * unitSeconds(unit)) + " to "
                 + durationText(double(c.blinkLongestPhase) * unitSeconds(unit))
                 + "; the virtual chips' BLINK agreed in " + grouped(c.blinkPhasesAgreeing) + " of "
                 + grouped(c.blinkPhases);
            if (c.blinkDisagreed)
                s += ", first differing in the phase from " + timeText(c.firstBlinkDisagreement, unit);
        }
        s += "\n";
    }
    s += "  " + plural(c.writes, "register write", "register writes");
    if (c.noOpWords)
        s += " (" + plural(c.noOpWords, "No-Op word", "No-Op words") + " of the chain not listed)";
    const uint64_t faults = c.faultCount();
    s += "; frame faults: ";
    if (!faults) {
        s += "none";
    } else {
        std::string kinds;
        for (size_t k = 0; k < c.faults.size(); ++k)
            if (c.faults[k] && FaultKind(k) != FaultKind::I2cOtherDevice)
                kinds += std::string(kinds.empty() ? "" : ", ") + grouped(c.faults[k]) + " "
                         + std::string(faultKindName(FaultKind(k)));
        s += grouped(faults) + " (" + kinds + ")";
    }
    return s;
}

// Works in a fixed order: open the capture, settle the mapping, replay block by block, finish,
// tell the summary, show the displays, then check the expectation. Each step that fails ends the
// command with its own exit code, and the summary comes before the later failures so that the user
// learns how far the reading got.
Outcome runReplay(const ReplayRequest &request, CliSession &session)
{
    const bool fromInput = request.path == "-";
    const std::string name = fromInput ? "standard input" : printablePath(request.path);
    // Left empty for standard input, so problemText() looks for no path in the reader's words.
    const std::string path = fromInput ? std::string() : request.path;
    const bool live = arrivesLive(request.path);
    CaptureOptions options;
    options.sampleRateHz = request.sampleRateHz;
    // Lets the reader see a stop while it waits for more of the capture.
    options.stop = session.interruptFlag();
    CaptureOpening opening =
        openCapture(fromInput ? CaptureSource::descriptor(STDIN_FILENO) : CaptureSource::file(request.path),
                    fromInput ? std::string_view{} : std::string_view(request.path), options);
    if (!opening) {
        // A stop can also make the opening fail, so it is asked about first; otherwise an
        // interrupt would be reported as bad input.
        if (session.interrupted())
            return {ExitInterrupted, "interrupted before the capture's header was read"};
        return {ExitBadInput, "replay: " + problemText(name, path, opening.problem)};
    }
    CaptureReader &reader = *opening.reader;
    const CaptureHeader &header = reader.header();
    const MappingOutcome mapped = resolveMapping(request.map, header.channels);
    // The notes are told before the result is tested, so they also appear when the mapping fails.
    for (const std::string &note : mapped.notes)
        tell(session, note);
    if (!mapped.ok)
        return {ExitBadInput, "replay: " + name + ": " + mapped.error};
    // As the user would type it again: channel names may hold blanks ("Channel 0").
    tell(session, "mapping: --map " + shellWord(mappingText(mapped.mapping, header.channels)));

    const BusSettings &bus = session.settings();
    ReplaySettings settings;
    settings.mapping = mapped.mapping;
    // 0 stands for "not given" and leaves the sizes to be found from the capture.
    settings.chainLength = settings.busSize = bus.driversGiven ? bus.drivers : 0;
    // A length shorter than one tick still becomes one tick, so --glitch is not silently lost: 5
    // ns with a 1 µs unit gives 1.
    if (request.glitchSeconds > 0)
        settings.glitchTicks = std::max<int64_t>(1, secondsToTicks(request.glitchSeconds, header.unit));
    // When displays are asked for, the writes are not listed, so the two do not mix on standard
    // output.
    const bool showing = request.show || request.atSeconds;
    Printer printer(session, header.unit, header.sampled, !showing, request.jsonl,
                    request.expect && request.expect->kind == Expectation::Kind::Script);
    // The replay calls the printer through this pointer, so the printer must be declared first and
    // outlive it.
    CaptureReplay replay(header, settings, &printer);

    const bool stopsAt = request.atSeconds.has_value();
    const int64_t until = stopsAt ? secondsToTicks(*request.atSeconds, header.unit) : 0;
    std::vector<LevelChange> buffer(ChangesPerRead);
    bool outputFailed = false, cut = false;
    // A read of 0 changes ends the loop for the capture's end as well as for a problem;
    // reader.problem() tells them apart afterwards.
    while (const size_t n = reader.read(buffer)) {
        std::span<const LevelChange> changes(buffer.data(), n);
        if (stopsAt) {
            const auto past =
                std::find_if(changes.begin(), changes.end(), [until](const LevelChange &c) { return c.time > until; });
            if (past != changes.end()) {
                replay.feed(changes.first(size_t(past - changes.begin())));
                cut = true;
                break;
            }
        }
        replay.feed(changes);
        if (live) {
            // Whatever has arrived is told now, not when the next moment comes.
            replay.flush();
            session.out().flush();
        }
        // Once standard output has failed, for example because the pipe's reader is gone, reading
        // on would serve no one.
        if (!session.out()) {
            outputFailed = true;
            break;
        }
        if (session.interrupted()) // a file is read without waiting, where the reader would see it
            break;
    }
    // With --at the clock is moved to that time even past the last change, so the displays are
    // those of that moment. Otherwise it goes to the later of the reader's last time and the last
    // change replayed.
    replay.finish(stopsAt ? until : std::max(reader.lastTime(), replay.counts().lastTime));
    session.out().flush();

    tell(session, summaryText(name, header, reader, replay, mapped.mapping,
                              stopsAt ? std::optional<StoppedAt>({until, cut}) : std::nullopt));
    // Tested before the capture's own problem, so when both happened the lost output is what is
    // reported.
    if (outputFailed)
        return {ExitHardwareFailure, outputFailureText(session.out(), "the register writes")};
    // Returns before the displays and the check, so a broken capture is not compared with an
    // expectation.
    if (reader.problem())
        return {ExitBadInput, "replay: stopped at a problem in the capture: "
                                  + problemText(name, path, *reader.problem()) + ". What came before it is shown."};

    // The same rule as in the summary: a mapped set of lines without traffic is shown only if the
    // other set had none either.
    const bool showChain = mapped.mapping.spi() && (replay.sawChain() || !replay.sawBus());
    const bool showBus = mapped.mapping.i2c() && (replay.sawBus() || !replay.sawChain());
    // At least one chip is shown or compared, even when no write told how many are on the bus.
    const int busChips = std::max(replay.busSize(), 1);
    if (showing) {
        // Taken once so that both views show the same moment.
        const int64_t nowNs = replay.board().clock().nowNs();
        std::vector<BoardView> views;
        if (showChain)
            views.push_back({true, replay.chainLength(), nowNs});
        if (showBus)
            views.push_back({false, busChips, nowNs});
        if (request.json) {
            // One view is printed as a bare JSON value and two as an array, so a script has to
            // expect both.
            if (views.size() > 1)
                session.out() << "[\n";
            for (size_t i = 0; i < views.size(); ++i) {
                std::string json = boardJson(replay.board(), views[i]);
                // The comma goes behind the last character that is not a line end, so "}\n"
                // becomes "},\n" and not a comma on its own line.
                if (views.size() > 1 && i + 1 < views.size())
                    json.insert(json.find_last_not_of('\n') + 1, 1, ',');
                session.out() << json;
            }
            if (views.size() > 1)
                session.out() << "]\n";
        } else {
            for (const BoardView &view : views)
                session.out() << boardText(replay.board(), view, session.colour());
        }
        session.out().flush();
    }

    // A stop before anything was read leaves nothing to compare. If some changes were read before
    // the stop, they are still checked.
    if (!request.expect || (session.interrupted() && replay.counts().changes == 0))
        return {};
    const Expectation &expected = *request.expect;
    std::string difference;
    if (expected.kind == Expectation::Kind::Script) {
        // A copy, because the values found in the capture fill in what the user left open without
        // changing the session's settings.
        BusSettings scriptSettings = bus;
        // Without a given type the script is taken to be for the chain, unless only the bus had
        // traffic.
        if (!bus.typeGiven)
            scriptSettings.spi = !(replay.sawBus() && !replay.sawChain());
        if (!bus.driversGiven)
            scriptSettings.drivers = scriptSettings.spi ? replay.chainLength() : busChips;
        // The chosen driver may be beyond the chips found: driver 4 with 2 chips becomes 2. This
        // has to follow the line that settles the number of drivers.
        scriptSettings.driver = std::min(scriptSettings.driver, scriptSettings.drivers);
        std::string error;
        const std::optional<std::vector<ReplayWrite>> writes =
            scriptWrites(expected, scriptSettings, session.interruptFlag(), error);
        if (!writes) // a signal ends the check as it ends everything else
            return session.interrupted() ? Outcome{ExitInterrupted, "interrupted"} : Outcome{ExitBadInput, error};
        // An empty text means no difference, here and in the display check below.
        difference = firstWriteDifference(printer.writes, *writes);
        if (difference.empty()) {
            tell(session, "as expected: the capture's "
                              + plural(printer.writes.size(), "register write", "register writes") + " are those of "
                              + expected.path);
            return {};
        }
    } else {
        // Compares the displays as they stand at the replay's final time, so --at also decides
        // which moment is checked.
        difference = firstDisplayDifference(expected, replay.board(), replay.chainLength(), busChips,
                                            replay.board().clock().nowNs());
        if (difference.empty()) {
            tell(session, "as expected: the chips' displays at the end are those of " + expected.path);
            return {};
        }
    }
    // A mismatch has a different exit code from an unreadable capture or expectation, so a script
    // can tell a failed check from bad input.
    return {ExitHardwareFailure, "not as expected in " + expected.path + ": " + difference};
}
} // namespace

// Checks the whole command line before the capture is opened and returns the work as a function to
// be run later. Only the expectation file is read here, so a mistake in it is found before a long
// or live capture begins.
CommandCheck checkReplay(const CommandCall &call, CliSession &session)
{
    // The `true` marks a mistake in the command's own words. An expectation that could not be
    // read, or an interrupt, returns false there.
    auto refused = [](std::string why) { return CommandCheck{{}, std::move(why), true}; };
    ReplayRequest request;
    // Taken without a test, so the caller must have made sure that there is at least one argument.
    request.path = call.args[0];
    if (call.args.size() > 1) {
        if (call.args[1] != "show")
            return refused(quote(call.args[1])
                           + " is not show: replay prints the register writes, or with show the displays");
        request.show = true;
    }
    std::string error;
    // Rules between options wait until after this loop, so the order in which they were typed does
    // not matter.
    for (const auto &[option, value] : call.options) {
        if (option == "map") {
            if (!parseMapping(value, request.map, error))
                return refused(error);
        } else if (option == "json") {
            request.json = true;
        } else if (option == "jsonl") {
            request.jsonl = true;
        } else if (option == "samplerate") {
            if (!parseSampleRate(value, &request.sampleRateHz))
                return refused("--samplerate takes a rate such as 24MHz, 1GHz or 500000, not " + quote(value));
        } else if (option == "at") {
            request.atSeconds = parseSeconds(value, error);
            if (!request.atSeconds)
                return refused("--at: " + error);
        } else if (option == "glitch") {
            const std::optional<double> seconds = parseSeconds(value, error);
            // 0 is refused because in the request it already means that no glitch length was
            // given.
            if (!seconds || *seconds <= 0)
                return refused("--glitch: " + (seconds ? "give a length of time above 0" : error));
            request.glitchSeconds = *seconds;
        } else if (option == "expect") {
            request.expect = readExpectation(value, session.stop(), error);
            // Reading the expectation can wait and be stopped, so the stop is looked at before the
            // reader's error.
            if (!request.expect && session.interrupted())
                return CommandCheck{{}, "interrupted", false, ExitInterrupted};
            if (!request.expect)
                return CommandCheck{{}, error, false};
        }
    }
    // --at alone is enough for --json, since it shows the displays by itself.
    if (request.json && !request.show && !request.atSeconds)
        return refused("--json goes with show (--jsonl prints the register writes as JSON)");
    if (request.jsonl && (request.show || request.atSeconds))
        return refused("--jsonl prints the register writes; show (and --at) the displays instead: give one of them");
    // The request moves into the function, which owns it from then on, because this call's local
    // variables are gone by the time it runs.
    return {[request = std::move(request)](CliSession &session) { return runReplay(request, session); }, {}, true};
}
