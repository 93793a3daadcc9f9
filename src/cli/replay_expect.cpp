// Checking a replay: a script's writes made on a virtual board of their own, and displays read back from JSON.
#include "cli/replay_expect.h"

#include "cli/board_text.h"
#include "cli/message_text.h"
#include "cli/script_runner.h"
#include "core/ports/port_fault.h"
#include "core/protocol/wire_levels.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_words.h"
#include "core/replay/capture_replay.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every write to the port becomes one moment of the lines, one tick after the one before.
class PortToReplay final : public PortTap
{
public:
    // The tap registers itself here and unregisters in the destructor, so port writes reach the
    // replay exactly while this object lives. The table is built once from the masks, before the
    // first write can arrive.
    PortToReplay(PortAccess &access, CaptureReplay &replay, const LineMasks &masks)
        : m_access(access), m_replay(replay), m_table(wireTable(masks))
    {
        m_access.addTap(this);
    }
    ~PortToReplay() override { m_access.removeTap(this); }
    // A copy would never have been added as a tap, yet its destructor would remove one, so copying
    // is ruled out.
    PortToReplay(const PortToReplay &) = delete;
    PortToReplay &operator=(const PortToReplay &) = delete;

    // The port number is ignored. The time goes up before each byte, so a first call with three
    // bytes feeds moments 1, 2 and 3, and no two bytes share a moment.
    void portWritten(int32_t, std::span<const uint8_t> values) override
    {
        // The blink bit is set in every moment, so the BLINK line never changes while a script is
        // replayed.
        for (const uint8_t v : values)
            m_replay.feedLevels(++m_time, uint8_t(m_table[v] | CaptureReplay::BlinkBit));
    }

private:
    // Both references are borrowed: the port access and the replay must outlive the tap.
    PortAccess &m_access;
    CaptureReplay &m_replay;
    // Indexed by the byte written to the port, it gives the line levels that the replay takes.
    WireTable m_table;
    int64_t m_time = 0;
};

// Keeps the writes in the order the replay reports them, which is the order firstWriteDifference
// relies on.
struct WriteList final : ReplaySink {
    std::vector<ReplayWrite> writes;
    void replayWrite(const ReplayWrite &w) override { writes.push_back(w); }
};

std::string whoIs(const ReplayWrite &w) { return chipText(w.bus, w.chip) + " " + registerName(w.address); }

std::string chipName(bool spi, int driver) { return chipText(spi ? ChipGroup::Chain : ChipGroup::I2c, driver); }

std::string digitName(int plane, int digit) { return std::string(Reg::digit(plane, digit).name); }

// The value is an int because the callers use -1 for one missing from the JSON. The mask keeps the
// text at two digits, so -1 prints as 0xFF.
std::string byteMeaning(uint8_t address, int value)
{
    return "0x" + hexText(unsigned(value) & 0xFF, 2) + " " + registerValueMeaning(address, uint8_t(value));
}

// The first difference between two chips' JSON, as board_text writes it.
std::string chipDifference(const QJsonObject &got, const QJsonObject &want, bool spi, int driver)
{
    // Registers are compared before what shows, so a difference in a register is told rather than
    // its effect on the display. The first mismatch returns at once.
    const std::string who = chipName(spi, driver);
    const QJsonObject g = got["registers"].toObject(), w = want["registers"].toObject();
    for (int plane = 0; plane < 2; ++plane) {
        const QString key = QStringLiteral("plane%1").arg(plane);
        for (int d = 0; d < 4; ++d) {
            // A missing or non-numeric entry becomes -1, which no register byte can equal. Missing
            // on one side therefore differs from a real 0, while missing on both sides counts as
            // equal.
            const int a = g[key].toArray().at(d).toInt(-1), b = w[key].toArray().at(d).toInt(-1);
            if (a != b)
                return who + " " + digitName(plane, d) + " got " + byteMeaning(Reg::digit(plane, d).address, a)
                       + ", expected " + byteMeaning(Reg::digit(plane, d).address, b);
        }
    }
    for (int d = 0; d < 4; ++d) {
        const int a = g["intensity"].toArray().at(d).toInt(-1), b = w["intensity"].toArray().at(d).toInt(-1);
        if (a != b)
            return who + " intensity of digit " + std::to_string(d) + " got " + std::to_string(a) + ", expected "
                   + std::to_string(b);
    }
    // These registers hold one value for the whole chip, so the JSON key and the register row are
    // all the loop needs to compare and name them.
    const struct {
        const char *key;
        const RegisterRow &row;
    } singles[] = {
        {"scanLimit", Reg::ScanLimit}, {"configuration", Reg::Configuration}, {"displayTest", Reg::DisplayTest}};
    for (const auto &s : singles) {
        const int a = g[s.key].toInt(-1), b = w[s.key].toInt(-1);
        if (a != b)
            return who + " " + std::string(s.row.name) + " got " + byteMeaning(s.row.address, a) + ", expected "
                   + byteMeaning(s.row.address, b);
    }
    if (g["fontPointer"].toInt(-1) != w["fontPointer"].toInt(-1))
        return who + " font pointer got 0x" + hexText(unsigned(g["fontPointer"].toInt()) & 0xFF, 2) + ", expected 0x"
               + hexText(unsigned(w["fontPointer"].toInt()) & 0xFF, 2);
    // A character is keyed by its code in decimal, and an absent key means blank. If only the
    // capture has key \"5\", the message says user character 5 is drawn, expected blank.
    const QJsonObject gu = got["userCharacters"].toObject(), wu = want["userCharacters"].toObject();
    for (int code = 0; code < Reg::UserCharacters; ++code) {
        const QString key = QString::number(code);
        if (gu[key] != wu[key])
            return who + " user character " + std::to_string(code)
                   + (gu.contains(key) ? (wu.contains(key) ? " is drawn otherwise" : " is drawn, expected blank")
                                       : " is blank, expected drawn");
    }
    // What shows depends on the blink phase where a chip blinks: timing, not compared.
    const bool blinks = (g["configuration"].toInt() | w["configuration"].toInt()) & (1 << Reg::ConfigE);
    // The configurations were found equal above, so both chips blink or neither does. When they
    // blink, the plane, the digits and the display rows are all skipped; the registers and user
    // characters have still been compared.
    if (!blinks) {
        if (got["planeShown"] != want["planeShown"])
            return who + " shows plane " + std::to_string(got["planeShown"].toInt()) + ", expected plane "
                   + std::to_string(want["planeShown"].toInt());
        // Lit or dark is tested before brightness, so a digit that is dark on one side is reported
        // as such and not as a brightness difference.
        for (int d = 0; d < 4; ++d) {
            const QJsonObject a = got["digits"].toArray().at(d).toObject(),
                              b = want["digits"].toArray().at(d).toObject();
            if (a["lit"] != b["lit"])
                return who + " digit " + std::to_string(d)
                       + (a["lit"].toBool() ? " is lit, expected dark" : " is dark, expected lit");
            if (a["brightness"] != b["brightness"])
                return who + " digit " + std::to_string(d) + " shows brightness "
                       + std::to_string(a["brightness"].toInt()) + ", expected "
                       + std::to_string(b["brightness"].toInt());
        }
        // Rows are compared as whole strings and counted from 1 in the message, so index 0 is told
        // as display row 1. Digits keep counting from 0.
        const QJsonArray a = got["display"].toArray(), b = want["display"].toArray();
        for (int row = 0; row < 7; ++row)
            if (a.at(row) != b.at(row))
                return who + " display row " + std::to_string(row + 1) + " shows " + a.at(row).toString().toStdString()
                       + ", expected " + b.at(row).toString().toStdString();
    }
    // An empty string means no difference; the caller tests for exactly that.
    return {};
}
} // namespace

// Reads the whole input, then tells the two kinds apart by the first character that is not blank:
// a brace or bracket means JSON, anything else a script. On failure it returns nothing and sets
// the error; on success the error is left alone.
std::optional<Expectation> readExpectation(const std::string &path, const StopRequest &stop, std::string &error)
{
    struct stat info = {};
    // Opening a directory for reading can succeed and fail only at the read, so it is caught here
    // with a clearer message. When stat itself fails, the open below reports the reason.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "--expect: " + printablePath(path) + " is a directory";
        return std::nullopt;
    }
    // A named pipe's writer, a terminal, a device: waited for as every input is, a stop ending it.
    const int fd = openForReading(path);
    if (fd < 0) {
        error = "--expect: " + printablePath(path) + " cannot be read (" + errorWords(errno) + ")";
        return std::nullopt;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        size_t got = 0;
        int readError = 0;
        const ReadResult read = readSome(fd, stop, buffer, sizeof buffer, got, readError);
        if (read == ReadResult::End)
            break;
        // A stop and a failed read both end here. Only the failure names the file, since being
        // interrupted says nothing about it.
        if (read != ReadResult::Data) {
            ::close(fd);
            error = read == ReadResult::Stopped
                        ? "interrupted"
                        : "--expect: " + printablePath(path) + " cannot be read (" + errorWords(readError) + ")";
            return std::nullopt;
        }
        text.append(buffer, got);
        // Tested after each piece, so an endless input such as a device ends too, and the text
        // never grows past the limit by more than one buffer. A file of exactly the limit is
        // accepted.
        if (text.size() > MaxExpectationBytes) {
            ::close(fd);
            error = "--expect: " + printablePath(path) + " is larger than " + std::to_string(MaxExpectationBytes >> 20)
                    + " MiB: neither a script nor the JSON of show --json";
            return std::nullopt;
        }
    }
    ::close(fd);
    Expectation expected;
    expected.path = printablePath(path);
    const size_t first = text.find_first_not_of(" \t\r\n");
    // An empty or all-blank file finds no first character and goes on as a script.
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
        if (document.isNull()) {
            // The parser's offset counts from 0 and the message from 1, so an error at offset 0 is
            // told as byte 1.
            error = "--expect: " + expected.path + " is not JSON as show --json prints it: "
                    + parseError.errorString().toStdString() + " at byte " + std::to_string(parseError.offset + 1);
            return std::nullopt;
        }
        // A single board object is wrapped in an array of one, so the check below and
        // firstDisplayDifference handle one shape only.
        const QJsonArray boards = document.isArray() ? document.array() : QJsonArray{document.object()};
        for (const QJsonValue &board : boards) {
            const QString type = board.toObject()["chipType"].toString();
            // Only the chip type and the presence of a chips array are checked here. Fields deeper
            // down are read leniently when the chips are compared.
            if ((type != "KLD7140" && type != "KLD7141") || !board.toObject()["chips"].isArray()) {
                error = "--expect: " + expected.path
                        + " is JSON, but not as show --json prints it (no chipType KLD7140 or "
                          "KLD7141 with its chips)";
                return std::nullopt;
            }
        }
        expected.kind = Expectation::Kind::Displays;
        expected.boards = boards;
        return expected;
    }
    if (text.find('\0') != std::string::npos) {
        error = "--expect: " + expected.path + " holds a NUL character: neither a script nor JSON";
        return std::nullopt;
    }
    expected.script = std::move(text);
    return expected;
}

// Runs the script on a board of its own and decodes the resulting line levels with the same
// CaptureReplay class that reads captures, so both lists hold writes in the same form. A script
// that fails gives no list, only the error.
std::optional<std::vector<ReplayWrite>> scriptWrites(const Expectation &expected, const BusSettings &settings,
                                                     const std::atomic<bool> *interrupted, std::string &error)
{
    Bus bus; // the simulated port alone: a check never reaches hardware
    // What the script prints is collected here and dropped, so it does not mix with the replay's
    // own output.
    std::ostringstream out, err;
    CliSession session(bus, Lpt1Address, {out, err}, -1, {interrupted, -1});
    session.apply(settings);
    session.setSleepsWait(false); // a sleep has nothing to compare, and a check should not wait
    CaptureHeader header;
    header.unit = {1, 1'000'000};
    ReplaySettings replaySettings;
    replaySettings.chainLength = settings.drivers;
    replaySettings.busSize = settings.drivers;
    // Declared before the replay, which holds a pointer to it, so that it is destroyed after it.
    WriteList list;
    CaptureReplay replay(header, replaySettings, &list);
    Outcome outcome;
    {
        // The tap is made after the settings are applied, so it takes the board's masks as they
        // then stand and sees only what follows. The block removes it before the replay is
        // finished, so no level can arrive afterwards.
        PortToReplay tap(bus.access(), replay, session.board().lineMasks());
        outcome = runScriptText(expected.script, expected.path, session);
    }
    // The replay is ended at its own last moment, before the list is read.
    replay.finish(replay.now());
    if (outcome.status != ExitSuccess) {
        error = "--expect: " + outcome.message;
        return std::nullopt;
    }
    // The move is needed: a member of a local object would otherwise be copied into the result.
    return std::move(list.writes);
}

// Compares position by position, so one extra write early on is reported where the lists first
// disagree, not as an insertion. An empty string means the lists match.
std::string firstWriteDifference(const std::vector<ReplayWrite> &got, const std::vector<ReplayWrite> &expected)
{
    const size_t common = std::min(got.size(), expected.size());
    for (size_t i = 0; i < common; ++i) {
        const ReplayWrite &g = got[i], &e = expected[i];
        if (g.bus == e.bus && g.chip == e.chip && g.address == e.address && g.data == e.data)
            continue;
        const std::string number = "write " + std::to_string(i + 1) + ": ";
        // With the same chip and register on both sides, naming them once is enough; otherwise the
        // message below names both writes in full.
        if (g.bus == e.bus && g.chip == e.chip && g.address == e.address)
            return number + whoIs(g) + " got " + valueText(g) + ", expected " + valueText(e);
        return number + "got " + whoIs(g) + " " + valueText(g) + ", expected " + whoIs(e) + " " + valueText(e);
    }
    const std::string counts = " (the capture holds " + std::to_string(got.size()) + ", the script makes "
                               + std::to_string(expected.size()) + ")";
    // All the common writes matched, so the first unmatched one is at index common. With 3
    // captured and 5 expected, that is index 3, told as write 4.
    if (got.size() < expected.size())
        return "write " + std::to_string(common + 1) + ": the capture holds no more writes, expected "
               + whoIs(expected[common]) + " " + valueText(expected[common]) + counts;
    if (got.size() > expected.size())
        return "write " + std::to_string(common + 1) + ": got " + whoIs(got[common]) + " " + valueText(got[common])
               + ", the script makes no more writes" + counts;
    return {};
}

// Compares each expected board with the virtual one as it stands at nowNs, in the order the file
// lists them, and returns the first difference or an empty string. A chain that the file leaves
// out is not compared.
std::string firstDisplayDifference(const Expectation &expected, const VirtualBoard &board, int chainLength, int busSize,
                                   int64_t nowNs)
{
    for (const QJsonValue &value : expected.boards) {
        const QJsonObject want = value.toObject();
        const bool spi = want["chipType"].toString() == "KLD7140";
        const int count = spi ? chainLength : busSize;
        // The board is printed as JSON and parsed back, so both sides have gone through the same
        // text form before they are compared.
        const QJsonObject got =
            QJsonDocument::fromJson(QByteArray::fromStdString(boardJson(board, {spi, count, nowNs}))).object();
        const QJsonArray gotChips = got["chips"].toArray(), wantChips = want["chips"].toArray();
        const std::string where = spi ? "on the chain" : "on the bus";
        // The counts must agree first: the loop below takes the same index from both arrays.
        if (gotChips.size() != wantChips.size())
            return "the capture has " + std::to_string(gotChips.size()) + (spi ? " KLD7140" : " KLD7141") + " chips "
                   + where + ", expected " + std::to_string(wantChips.size());
        for (int i = 0; i < gotChips.size(); ++i) {
            // Chips are numbered from 1 in the messages, so index 0 is passed as 1.
            const std::string difference =
                chipDifference(gotChips.at(i).toObject(), wantChips.at(i).toObject(), spi, i + 1);
            if (!difference.empty())
                return difference;
        }
    }
    return {};
}
