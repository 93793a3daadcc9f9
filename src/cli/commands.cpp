// The table of commands and the function of each; the rules themselves are the core's, shared with the window.
#include "cli/commands.h"

#include "cli/board_text.h"
#include "cli/cli_program.h"
#include "cli/hardware_choice.h"
#include "cli/message_text.h"
#include "cli/numbers.h"
#include "cli/replay_command.h"
#include "cli/script_runner.h"
#include "core/commands/demo_pattern.h"
#include "core/commands/test_stream.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/fonts/font_upload.h"
#include "core/ports/port_fault.h"
#include "core/registers/bit_strings.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_values.h"
#include "words/file_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace
{
// The configuration flags, named as the panel's frames name them.
struct ConfigFlag {
    std::string_view option;
    int bit;
};
// Each option name here must also be in the options of the "config" row in table().
// prepareCommand() refuses an option its row does not list, and checkConfig() ignores one that has
// no entry here.
constexpr std::array<ConfigFlag, 5> ConfigFlags{{
    {"global-clear", Reg::ConfigR},
    {"reset-blink", Reg::ConfigT},
    {"blink-enable", Reg::ConfigE},
    {"blink-fast", Reg::ConfigB},
    {"normal", Reg::ConfigS},
}};

// The limits are also written out as digits in the refusals and in the forms of "stream" and
// "sleep", so a change here has to be made there too.
constexpr long long MaxPasses = 2147483647;
constexpr double MaxSeconds = 86400;
constexpr long long MaxSleepMs = 86'400'000;
// Standard input read as a font file: far more than a font file ever is (2078 bytes), so an
// endless source (a device, a pipe that never ends) is refused rather than read for ever.
constexpr size_t MaxFontInputBytes = size_t(1) << 20;

// A callable `run` is the mark of acceptance: prepareCommand() takes an empty one as a refusal, so
// the function passed in must not be empty.
CommandCheck accepted(std::function<Outcome(CliSession &)> run)
{
    CommandCheck check;
    check.run = std::move(run);
    return check;
}

// Leaves `run` empty, which marks the refusal, and the status at its default, ExitBadInput.
// Callers pass false for `showForms` when the command was typed correctly and the trouble lies in
// what it read, where the usage lines would not help.
CommandCheck refused(std::string what, bool showForms = true)
{
    CommandCheck check;
    check.error = std::move(what);
    check.showForms = showForms;
    return check;
}

// A stop request came while the command read its input.
CommandCheck interrupted()
{
    // The status is replaced so that a stop can be told from bad input by its exit code.
    CommandCheck check = refused("interrupted", false);
    check.status = ExitInterrupted;
    return check;
}

// A font file read whole that held nothing to upload: the window blanks the characters on such a
// file, but here it is surely a mistake.
CommandCheck noFontData(const std::string &what)
{
    return refused("upload: " + what
                       + " holds no font data (no \"Data 0…\" line under a \"Font N\" line), so nothing is "
                         "uploaded",
                   false);
}

// A command that is register writes, in order, each to the driver (or all) of the settings.
struct RegisterData {
    // A view, not a copy: the text it points to must outlive the prepared command, as the writes
    // are sent some time after the check has returned. The data is composed during the check, so
    // it is owned.
    std::string_view address;
    std::string data;
};
CommandCheck registerWrites(std::vector<RegisterData> writes)
{
    // The writes are composed during the check and moved into the function, while the driver and
    // the global flag are read from the session when it runs. A refusal found halfway through
    // composing therefore sends nothing.
    return accepted([writes = std::move(writes)](CliSession &session) {
        const BusSettings &settings = session.settings();
        for (const RegisterData &write : writes)
            session.bus().WriteDriverRegister(write.address, write.data, int16_t(settings.driver), settings.global);
        return Outcome{};
    });
}

// The panel's forms, for the messages that refuse any other.
constexpr std::string_view ByteForms = "one or two hex digits (53, 0x53), eight bits (01010011) or 0b and up to eight "
                                       "bits (0b1010011)";

CommandCheck checkWrite(const CommandCall &call, CliSession &)
{
    // Both indexes are in range because the row asks for exactly two arguments and
    // prepareCommand() counts them before it calls this. The other checks rely on their rows in
    // the same way.
    const std::string &reg = call.args[0], &data = call.args[1];
    std::string lower = reg;
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 0x7F are where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The name is tried first and the address second, so a word that could be both is taken as a
    // name. The two refusals differ: one is for text that is neither a name nor a byte, the other
    // for a proper byte that no register answers to.
    const RegisterRow *row = Reg::byKey(lower);
    if (!row) {
        const std::optional<unsigned> address = panelByte(reg);
        if (!address)
            return refused("unknown register " + quote(reg));
        row = Reg::byAddress(*address);
        if (!row)
            return refused("no register has the address " + quote(reg));
    }
    const std::optional<unsigned> value = panelByte(data);
    if (!value)
        return refused("data " + quote(data) + " is not " + std::string(ByteForms));
    // The byte is turned into two hex digits and then into the text of its bits, the form the
    // driver write takes: 0x53 becomes "53", then "01010011".
    return registerWrites({{row->bits, ParseBin(hexText(*value, 2))}});
}

CommandCheck checkText(const CommandCall &call, CliSession &)
{
    int plane = 0;
    if (const std::string *p = call.option("plane")) {
        const std::optional<long long> n = wholeNumber(*p, 0, 1);
        if (!n)
            return refused("--plane takes 0 or 1, not " + quote(*p));
        plane = int(*n);
    }
    const std::string &text = call.args[0];
    // The limit is on characters while the loop below goes byte by byte. The two agree for any
    // text that passes, since a byte outside 0x20 to 0x7E is refused, so `digit` stays below
    // Reg::Digits.
    const size_t characters = characterCount(text);
    if (characters == 0 || characters > size_t(Reg::Digits))
        return refused(quote(text) + " has " + std::to_string(characters) + " characters");
    std::vector<RegisterData> writes;
    // One write for each character given: "AB" sends 0x41 to digit 0 and 0x42 to digit 1, and
    // digits 2 and 3 get no write, so a short text does not blank the rest.
    for (size_t digit = 0; digit < text.size(); ++digit) {
        const unsigned char c = static_cast<unsigned char>(text[digit]);
        // The position told is counted in characters from 1: with two characters before the bad
        // one, the message names character 3.
        if (c < 0x20 || c > 0x7E)
            return refused("character " + std::to_string(characterCount(text.substr(0, digit)) + 1) + " of "
                           + quote(text) + " is not printable ASCII");
        writes.push_back({Reg::digit(plane, int(digit)).bits, ParseBin(hexText(c, 2))});
    }
    return registerWrites(std::move(writes));
}

CommandCheck checkConfig(const CommandCall &call, CliSession &)
{
    // Starts from all bits clear rather than from what the chip holds, so each call writes the
    // whole register, and "config" with no flag writes eight zeros.
    std::string bits = "00000000";
    for (const ConfigFlag &flag : ConfigFlags)
        if (call.option(flag.option))
            bits = withConfigFlag(bits, flag.bit, true);
    return registerWrites({{Reg::Configuration.bits, bits}});
}

CommandCheck checkIntensity(const CommandCall &call, CliSession &)
{
    // All four levels are checked before any write is composed, because two digits share a
    // register.
    std::array<int, 4> level{};
    for (size_t d = 0; d < level.size(); ++d) {
        const std::optional<long long> n = wholeNumber(call.args[d], 0, 15);
        if (!n)
            return refused("intensity " + quote(call.args[d]) + " of digit " + std::to_string(d) + " is not 0 to 15");
        level[d] = int(*n);
    }
    // Four levels become two writes, digits 0 and 1 in the first and 2 and 3 in the second. The
    // lower digit of each pair is passed first.
    return registerWrites({{Reg::Intensity10.bits, ParseBin(intensityPairHex(level[0], level[1]))},
                           {Reg::Intensity32.bits, ParseBin(intensityPairHex(level[2], level[3]))}});
}

CommandCheck checkScanLimit(const CommandCall &call, CliSession &)
{
    const std::optional<long long> n = wholeNumber(call.args[0], 0, 1);
    if (!n)
        return refused(quote(call.args[0]) + " is not 0 or 1");
    return registerWrites({{Reg::ScanLimit.bits, ParseBin(scanLimitHex(int(*n)))}});
}

CommandCheck checkTest(const CommandCall &call, CliSession &)
{
    // The comparison is exact, so "ON" is refused. Once past it, the state is one of two words and
    // testing for "on" settles which.
    const std::string &state = call.args[0];
    if (state != "on" && state != "off")
        return refused(quote(state) + " is not on or off");
    return registerWrites({{Reg::DisplayTest.bits, std::string(displayTestBits(state == "on"))}});
}

// Standard input read as a font file, as the window reads one, into `fontBits`; why not, if not.
std::optional<CommandCheck> readFontInput(CliSession &session, std::string &fontBits)
{
    // Standard input can be read through just once, so it has to be claimed from the session under
    // a name. A negative descriptor means another reader has it, and inputTakenBy() names that
    // reader for the message.
    const int fd = session.takeInput("upload -");
    if (fd < 0)
        return refused("upload: standard input is read by " + session.inputTakenBy() + "; name the font file", false);
    FontFileReader reader(fontBits);
    char buffer[16 * 1024];
    for (size_t total = 0;;) {
        size_t got = 0;
        int error = 0;
        // readSome() waits on the input and the stop request together, so a stop is seen even
        // while a pipe stays silent. It returns what is there, which may be far less than the
        // buffer holds.
        const ReadResult read = readSome(fd, session.stop(), buffer, sizeof buffer, got, error);
        if (read == ReadResult::End)
            break;
        if (read == ReadResult::Stopped)
            return interrupted();
        if (read == ReadResult::Failed)
            return refused("upload: standard input could not be read (" + errorWords(error) + ")", false);
        // The piece is added to the total before it is fed, so the one that passes the limit never
        // reaches the reader. Exactly 1 MiB is still accepted.
        if ((total += got) > MaxFontInputBytes)
            return refused("upload: standard input holds more than 1 MiB; a font file is "
                               + std::to_string(FontFileSize) + " bytes",
                           false);
        reader.feed({buffer, got});
    }
    // Called after the last piece and before the columns are counted, so that the count is taken
    // from the completed input.
    reader.finish();
    if (reader.columnsRead() == 0)
        return noFontData("standard input");
    // An empty result means success here: the optional carries the refusal, and the font itself is
    // already in `fontBits`.
    return std::nullopt;
}

CommandCheck checkUpload(const CommandCall &call, CliSession &session)
{
    const std::string path = call.args.empty() ? std::string(FontFileName) : call.args[0];
    // The session keeps each font under its path, so a second upload of the same path in a script
    // uses the bits already read. This is also what lets "upload -" be given twice, as standard
    // input cannot be read again. The lookup creates a null entry for a new path, and null counts
    // as not yet read.
    std::shared_ptr<const std::string> &font = session.fonts()[path];
    if (!font) {
        if (const std::string refusal = session.refusedAsInput(path, "the font file " + printablePath(path));
            !refusal.empty())
            return refused("upload: " + refusal, false);
        // Filled in a buffer of its own and put in the session's entry after every check has
        // passed, so a font read in part is never found there by a later upload.
        auto bits = std::make_shared<std::string>(FontLayout::PixelCount, ' ');
        if (path == "-") {
            if (std::optional<CommandCheck> failed = readFontInput(session, *bits)) {
                // `font` refers to the entry erased here, so it must not be used afterwards; the
                // function returns at once.
                session.fonts().erase(path);
                return std::move(*failed);
            }
        } else {
            const FontFileResult result = readFontFile(path, *bits, session.stop().flag);
            // The condition covers exactly the cases that return below. Past them the entry still
            // exists, and `font` may be assigned.
            if (!result.ok || result.columnsRead == 0)
                session.fonts().erase(path);
            // Asked before the general failure: a read cut short by a stop also comes back as not
            // ok, and would otherwise be told as an unreadable file with the status for bad input.
            if (!result.ok && session.interrupted())
                return interrupted();
            if (!result.ok) {
                FontFileResult shown = result; // its path as every path is shown
                shown.path = printablePath(result.path);
                return refused("upload: " + fontReadFailureText() + "\n" + safeMessage(fontFileFailureDetail(shown)),
                               false);
            }
            if (result.columnsRead == 0)
                return noFontData(printablePath(path));
        }
        font = std::move(bits);
    }
    // The function holds a share in the font, so the bits live as long as the prepared command,
    // whatever becomes of the session's entry.
    return accepted([font](CliSession &session) {
        // "Send Fonts to All Drivers" with --global, else "Send Fonts to Current Driver".
        const BusSettings &settings = session.settings();
        UploadFonts(session.bus(), Reg::UserFont.bits, *font, int16_t(settings.driver), settings.global);
        return Outcome{};
    });
}

CommandCheck checkDemo(const CommandCall &, CliSession &)
{
    // Nothing is left to check, as the row allows no arguments or options. The pattern is given
    // the bus alone, so the driver and global settings are not passed on to it.
    return accepted([](CliSession &session) {
        SendDemonstrationPattern(session.bus());
        return Outcome{};
    });
}

CommandCheck checkStream(const CommandCall &call, CliSession &)
{
    const std::string *passesText = call.option("passes");
    const std::string *secondsText = call.option("seconds");
    // The two are equal when both or neither was given, and both cases are refused; whether
    // `passesText` is set then picks the wording.
    if (bool(passesText) == bool(secondsText))
        return refused(passesText ? "give --passes or --seconds, not both" : "give --passes or --seconds");
    // Zero passes stands for a stream limited by time. That cannot clash with a count from the
    // user, which is at least 1.
    long long passes = 0;
    double duration = 0;
    if (passesText) {
        const std::optional<long long> n = wholeNumber(*passesText, 1, MaxPasses);
        if (!n)
            return refused("--passes takes 1 to 2147483647, not " + quote(*passesText));
        passes = *n;
    } else {
        const std::optional<double> s = seconds(*secondsText, MaxSeconds);
        if (!s)
            return refused("--seconds takes more than 0 and up to 86400, not " + quote(*secondsText));
        duration = *s;
    }
    return accepted([passes, duration](CliSession &session) {
        // The end is worked out when the command runs, so time spent checking or on earlier script
        // lines is not taken off the duration. The steady clock keeps it right when the system
        // time is changed. With a pass count it is not looked at.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
        // The limit is tested before each pass and a pass is not cut short, so a timed stream can
        // run over by up to one pass.
        for (long long pass = 0; passes ? pass < passes : std::chrono::steady_clock::now() < end; ++pass) {
            if (session.stopReason())
                break; // told by the caller, which asks again
            // One full pass of the stream; the stop request is looked at between passes, not
            // within one.
            WriteTestStreamNoOp(session.bus());
        }
        return Outcome{};
    });
}

CommandCheck checkBlink(const CommandCall &, CliSession &)
{
    return accepted([](CliSession &session) {
        Bus &bus = session.bus();
        // There may be no choice for this port, and then it counts as simulated. `choice` is
        // followed further down just where `real` is true, which guarantees it is not null.
        const PortChoice *choice = bus.chooser().choice(session.base());
        const bool real = choice && choice->real();
        // The missing line is looked for before the port is read, since a level read without a
        // BLINK input would be printed as if it had been measured.
        const std::vector<PortFault> told = bus.chooser().notices(session.base());
        if (real && std::any_of(told.begin(), told.end(), [](const PortFault &f) {
                return f.problem == PortProblem::NoBlinkLineChosen;
            }))
            return Outcome{ExitHardwareFailure,
                           "blink: " + choice->backendName
                               + " has no BLINK line chosen, so there is no BLINK input "
                                 "to read; choose one (blink=CHIP:LINE in the --hardware settings, or with the "
                                 "window's Hardware… button)."};
        // The byte comes from the address after the base, and any bit left by the mask counts as
        // high.
        const bool high = bus.DlPortReadPortUshort(session.base() + 1) & bus.state().BlinkMask;
        session.out() << (high ? "high" : "low") << " ("
                      << (real ? "the port's BLINK input, " + choice->backendName
                               : std::string("the virtual chips' BLINK, simulated port"))
                      << ")\n";
        return Outcome{};
    });
}

CommandCheck checkShow(const CommandCall &call, CliSession &)
{
    const bool json = call.option("json") != nullptr;
    return accepted([json](CliSession &session) {
        const BusSettings &settings = session.settings();
        // The time is taken from the board's clock when the command runs, so the blink phase and
        // the rest of the picture belong to that moment, not to the time of the check.
        const BoardView view{settings.spi, settings.drivers, session.board().clock().nowNs()};
        session.out() << (json ? boardJson(session.board(), view) : boardText(session.board(), view, session.colour()));
        return Outcome{};
    });
}

// Waits until `end`, or a stop request.
void waitUntil(std::chrono::steady_clock::time_point end, const StopRequest &stop)
{
    for (;;) {
        // The stop and the time are looked at on each turn, also after poll() fails because a
        // signal interrupted it, so an early wake does not end the wait too soon.
        const auto now = std::chrono::steady_clock::now();
        if (stop.requested() || now >= end)
            return;
        // Woken by the stop request's pipe; without one, in short steps so the flag is seen.
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        // One more millisecond because the cast rounds down: with 0.4 ms left it gives 0, and the
        // loop would spin without pause until the end. The wait may run over by about that much
        // instead.
        pollfd wake{stop.wakeFd, POLLIN, 0};
        // With a pipe, 2.5 s is waited in one call, and a longer time in pieces of at most a
        // minute. Without one, poll() is given no descriptors and serves as a plain sleep of up to
        // 50 ms. A result above zero can come from the pipe alone, so it means stop.
        if (::poll(&wake, stop.wakeFd >= 0 ? 1 : 0, int(std::min<long long>(ms, stop.wakeFd >= 0 ? 60'000 : 50))) > 0)
            return;
    }
}

CommandCheck checkSleep(const CommandCall &call, CliSession &)
{
    const std::optional<long long> ms = milliseconds(call.args[0], MaxSleepMs);
    if (!ms)
        return refused(quote(call.args[0]) + " is not a time of 0 to 86400000 ms (or 86400s)");
    return accepted([ms = *ms](CliSession &session) {
        // The time is checked in any case, but the wait is skipped when the session says sleeps do
        // not wait. A stop during the wait still gives a plain outcome.
        if (session.sleepsWait())
            waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), session.stop());
        return Outcome{};
    });
}

// The script is read and checked within this check, so a fault found there is told before anything
// runs.
CommandCheck checkRun(const CommandCall &call, CliSession &session) { return checkScript(call.args[0], session); }

CommandCheck checkList(const CommandCall &, CliSession &)
{
    return accepted([](CliSession &session) {
        // A device names itself (a USB adapter's EEPROM strings, a bridge's adapter name): its
        // control characters are shown as escapes, as in every message.
        for (const HardwareEntry &entry : listHardware(session.bus().chooser().factories(), session.base()))
            session.out() << printable(entry.id, std::string::npos) << '\t'
                          << printable(entry.description, std::string::npos) << '\n';
        return Outcome{};
    });
}

CommandCheck checkHelp(const CommandCall &call, CliSession &)
{
    // A null row can mean that no name was given or that the name is unknown; the next test sorts
    // out the second, so in the function null means the general help. The search covers the whole
    // table, so "help sleep" works although sleep belongs in scripts.
    const CommandRow *row = call.args.empty() ? nullptr : commandRow(call.args[0]);
    if (!call.args.empty() && !row)
        return refused("no command is called " + quote(call.args[0]));
    return accepted([row](CliSession &session) {
        session.out() << (row ? commandHelp(*row) : cliHelp());
        return Outcome{};
    });
}

const std::vector<CommandRow> &table()
{
    // Built on the first call and never changed afterwards, so pointers to its rows, as in
    // PreparedCommand, stay valid for the rest of the program. A row that leaves out minArgs and
    // maxArgs takes no arguments.
    static const std::vector<CommandRow> rows{
        {
            .name = "write",
            .synopsis = "write REG DATA",
            .forms = "REG is a register name (no-op, intensity10, intensity32, scan-limit, config,\n"
                     "user-font, test, digit0-plane0 ... digit3-plane0, digit0-plane1 ...\n"
                     "digit3-plane1) or its address; DATA is a byte. Both in the panel's forms: one\n"
                     "or two hex digits (20, 0x20), eight bits, the highest first (00100000), or 0b\n"
                     "and up to eight bits (0b100000).",
            .minArgs = 2,
            .maxArgs = 2,
            .check = checkWrite,
        },
        {
            .name = "text",
            .synopsis = "text STRING [--plane 0|1]",
            .forms = "STRING is one to four printable ASCII characters (space to ~), written to\n"
                     "digits 0, 1, 2, 3 of the plane (default 0).",
            .options = {{"plane", true}},
            .minArgs = 1,
            .maxArgs = 1,
            .check = checkText,
        },
        {
            .name = "config",
            .synopsis = "config [--global-clear] [--reset-blink] [--blink-enable] [--blink-fast]\n"
                        "         [--normal]",
            .forms = "Each flag given sets its bit of the configuration register (R, T, E, B, S);\n"
                     "the others are cleared.",
            .options = {{"global-clear"}, {"reset-blink"}, {"blink-enable"}, {"blink-fast"}, {"normal"}},
            .check = checkConfig,
        },
        {
            .name = "intensity",
            .synopsis = "intensity D0 D1 D2 D3",
            .forms = "Each digit's intensity, 0 to 15.",
            .minArgs = 4,
            .maxArgs = 4,
            .check = checkIntensity,
        },
        {
            .name = "scan-limit",
            .synopsis = "scan-limit 0|1",
            .forms = "0 shows digits 0 and 1, 1 shows all four.",
            .minArgs = 1,
            .maxArgs = 1,
            .check = checkScanLimit,
        },
        {
            .name = "test",
            .synopsis = "test on|off",
            .forms = "The display test.",
            .minArgs = 1,
            .maxArgs = 1,
            .check = checkTest,
        },
        {
            .name = "upload",
            .synopsis = "upload [FONTFILE|-]",
            .forms = "FONTFILE is the font file the window writes (default KLD7140-1_fonts.txt in\n"
                     "the current directory); - reads it from standard input.",
            .maxArgs = 1,
            .check = checkUpload,
        },
        {
            .name = "demo",
            .synopsis = "demo",
            .forms = "The demonstration pattern: two chained KLD7140 and two KLD7141 chips.",
            .check = checkDemo,
        },
        {
            .name = "stream",
            .synopsis = "stream --passes N | --seconds S",
            .forms = "The No-Op test stream: N passes (1 to 2147483647), or for S seconds (more than\n"
                     "0, up to 86400; decimals allowed).",
            .options = {{"passes", true}, {"seconds", true}},
            .check = checkStream,
        },
        {
            .name = "blink",
            .synopsis = "blink",
            .forms = "Reads the BLINK line once: high or low, and where it came from.",
            .printsResults = true,
            .check = checkBlink,
        },
        {
            .name = "show",
            .synopsis = "show [--json]",
            .forms = "What the virtual chips show and hold, as text or as JSON.",
            .options = {{"json"}},
            .needsPort = false,
            .printsResults = true,
            .check = checkShow,
        },
        {
            .name = "run",
            .synopsis = "run FILE|-",
            .forms = "FILE is a script, one command per line; - reads it from standard input. A file\n"
                     "is checked whole before its first line runs.",
            .minArgs = 1,
            .maxArgs = 1,
            .place = CommandPlace::ProgramOnly,
            .check = checkRun,
        },
        {
            .name = "replay",
            .synopsis = ReplaySynopsis,
            .forms = ReplayForms,
            .options = {{"map", true},
                        {"json"},
                        {"jsonl"},
                        {"at", true},
                        {"expect", true},
                        {"glitch", true},
                        {"samplerate", true}},
            .minArgs = 1,
            .maxArgs = 2,
            .place = CommandPlace::ProgramOnly,
            .needsPort = false,
            .printsResults = true,
            .check = checkReplay,
        },
        {
            .name = "list",
            .synopsis = "list",
            .forms = "The hardware there is, as --hardware takes it. Opens nothing.",
            .needsPort = false,
            .printsResults = true,
            .check = checkList,
        },
        {
            .name = "help",
            .synopsis = "help [COMMAND]",
            .forms = "This help, or the command's alone (also COMMAND --help).",
            .maxArgs = 1,
            .place = CommandPlace::ProgramOnly,
            .needsPort = false,
            .printsResults = true,
            .check = checkHelp,
        },
        {
            .name = "sleep",
            .synopsis = "sleep TIME",
            .forms = "Waits: TIME in milliseconds (500), or with its unit (500ms, 2s, 1.5s); at most\n"
                     "a day.",
            .minArgs = 1,
            .maxArgs = 1,
            .place = CommandPlace::ScriptOnly,
            .needsPort = false,
            .check = checkSleep,
        },
    };
    return rows;
}

// The error with the command's accepted forms under it.
std::string withForms(const CommandRow &row, const std::string &what)
{
    // For a missing argument this begins "scan-limit: too few arguments", with "usage: scan-limit
    // 0|1" on the next line.
    std::string text(row.name);
    text.append(": ").append(what).append("\nusage: ").append(row.synopsis);
    if (!row.forms.empty())
        text.append("\n").append(row.forms);
    return text;
}

bool takes(const CommandRow &row, std::string_view option)
{
    return std::any_of(row.options.begin(), row.options.end(), [&](const OptionSpec &o) { return o.name == option; });
}

bool allowedIn(const CommandRow &row, bool inScript)
{
    // For a command bound to one place, the two sides must agree: sleep in a script gives true ==
    // true and is allowed, run in a script gives false == true and is not, and run on the command
    // line gives false == false and is.
    return row.place == CommandPlace::Anywhere || (row.place == CommandPlace::ScriptOnly) == inScript;
}
} // namespace

const std::string *CommandCall::option(std::string_view name) const
{
    // The loop goes on after a match, so the last value given wins. The pointer leads into this
    // call, which prepareCommand() keeps just for the length of the check; a function to be run
    // later must capture the value, not the pointer.
    const std::string *found = nullptr;
    for (const auto &[n, v] : options)
        if (n == name)
            found = &v;
    return found;
}

std::span<const CommandRow> commandTable() { return table(); }

const CommandRow *commandRow(std::string_view name)
{
    for (const CommandRow &row : table())
        if (row.name == name)
            return &row;
    return nullptr;
}

std::span<const OptionSpec> commandOptions()
{
    // An option shared by several commands, such as "json" of show and replay, is listed once,
    // with the details of the first row that has it. Rows that share a name must therefore agree
    // on whether it takes a value.
    static const std::vector<OptionSpec> all = [] {
        std::vector<OptionSpec> list;
        for (const CommandRow &row : table())
            for (const OptionSpec &option : row.options)
                if (std::none_of(list.begin(), list.end(), [&](const OptionSpec &o) { return o.name == option.name; }))
                    list.push_back(option);
        return list;
    }();
    return all;
}

std::string commandsHelp(const CommandRow &row)
{
    std::string synopsis(row.synopsis);
    // The search resumes three places on, past the line break and the two spaces just put in. With
    // a break at 10, the spaces go in at 11 and the search goes on from 13.
    for (size_t at = synopsis.find('\n'); at != std::string::npos; at = synopsis.find('\n', at + 3))
        synopsis.insert(at + 1, "  ");
    return "  " + synopsis + (row.place == CommandPlace::ScriptOnly ? "   (in a script)" : "") + "\n";
}

std::string commandsHelp()
{
    std::string text;
    for (const CommandRow &row : table())
        text += commandsHelp(row);
    return text;
}

std::string commandHelp(const CommandRow &row)
{
    const std::string prefix = "Usage: " + std::string(CliName) + " [OPTIONS] ";
    std::string text;
    // A command for scripts is shown without the program's name, as it cannot be typed after it.
    // Of the others, a synopsis goes on the usage line if it is a single line and the whole fits
    // in 80 columns; otherwise it gets lines of its own.
    if (row.place == CommandPlace::ScriptOnly)
        text = "Usage, as a line of a script: " + std::string(row.synopsis) + "\n";
    else if (row.synopsis.find('\n') == std::string_view::npos && prefix.size() + row.synopsis.size() <= 80)
        text = prefix + std::string(row.synopsis) + "\n";
    else
        text = prefix + "COMMAND, with this COMMAND:\n" + commandsHelp(row);
    if (!row.forms.empty())
        text += std::string(row.forms) + "\n";
    text += row.needsPort ? "It writes to or reads from the port: the hardware is chosen and checked first.\n"
                          : "It opens no port.\n";
    text += "The options: " + std::string(CliName) + " --help; the details: " + std::string(CliName) + "(1).\n";
    return text;
}

std::optional<PreparedCommand> prepareCommand(const ParsedArguments &parsed, bool inScript, CliSession &session,
                                              Outcome &refusal)
{
    // Set before any check, so each refusal below need fill in just its message. It stays like
    // this on success too, so the caller must go by the returned value, not by the status here.
    refusal = {ExitBadInput, {}};
    const std::vector<std::string> &words = parsed.plain;
    const CommandRow *row = words.empty() ? nullptr : commandRow(words[0]);
    // A command given in the wrong place is told as unknown, and the list that follows names those
    // allowed in this place.
    if (!row || !allowedIn(*row, inScript)) {
        std::string &error = refusal.message;
        error = words.empty() ? "no command given" : "unknown command " + quote(words[0]);
        error += "; the commands are:";
        for (const CommandRow &r : table())
            if (allowedIn(r, inScript))
                error.append(" ").append(r.name);
        error += inScript ? "" : " (see --help)";
        return std::nullopt;
    }
    // The argument parser knows the options of all commands together, so whether this command
    // takes the one given is settled here.
    for (const auto &[name, value] : parsed.options) {
        if (!takes(*row, name)) {
            refusal.message =
                withForms(*row, "--" + printable(name) + " is not an option of " + std::string(row->name));
            return std::nullopt;
        }
    }
    // Cannot wrap below zero: a row was found, so there is at least the command's name.
    const size_t count = words.size() - 1;
    if (count < row->minArgs || count > row->maxArgs) {
        refusal.message = withForms(*row, count < row->minArgs ? "too few arguments" : "too many arguments");
        return std::nullopt;
    }
    // Refused before the command's own check, which might otherwise claim standard input or read
    // files for a command that cannot run.
    if (row->printsResults && session.recordsToStandardOutput()) {
        refusal.message = std::string(row->name)
                          + " prints to standard output, which --record - takes for the recording; record to a "
                            "file to see its results";
        return std::nullopt;
    }
    const CommandCall call{{words.begin() + 1, words.end()}, parsed.options};
    // Comes last, since the check functions count on the number of arguments and the option names
    // being right already.
    CommandCheck checked = row->check(call, session);
    if (!checked.run) {
        // The command's own status replaces the default, so a stop while it read its input is
        // passed on as such.
        refusal = {checked.status, checked.showForms ? withForms(*row, checked.error) : checked.error};
        return std::nullopt;
    }
    return PreparedCommand{row, std::move(checked.run)};
}
