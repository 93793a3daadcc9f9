// Parsing and running each command; the rules themselves are the core's, shared with the window.
#include "cli/commands.h"

#include "cli/board_text.h"
#include "cli/hardware_choice.h"
#include "core/commands/demo_pattern.h"
#include "core/commands/test_stream.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/fonts/font_upload.h"
#include "core/registers/bit_strings.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_values.h"
#include "words/file_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <thread>

namespace
{
using Kind = PreparedCommand::Kind;

// The configuration flags, named as the panel's frames name them.
struct ConfigFlag {
    // The name without its dashes, as the parser delivers it.
    std::string_view option;
    int bit;
};
// A flag added here must also be added to Options and to the `config` row of forms(), or it is
// refused before this table is consulted.
constexpr std::array<ConfigFlag, 5> ConfigFlags{{
    {"global-clear", Reg::ConfigR},
    {"reset-blink", Reg::ConfigT},
    {"blink-enable", Reg::ConfigE},
    {"blink-fast", Reg::ConfigB},
    {"normal", Reg::ConfigS},
}};

// `true` marks an option that takes a value. Being listed here only lets an option be parsed;
// which command accepts it is decided by that command's row in forms().
constexpr std::array<OptionSpec, 9> Options{{
    {"plane", true},
    {"json", false},
    {"passes", true},
    {"seconds", true},
    {"global-clear", false},
    {"reset-blink", false},
    {"blink-enable", false},
    {"blink-fast", false},
    {"normal", false},
}};

constexpr long long MaxPasses = 2147483647;
// One day, 24 * 3600 seconds; MaxSleepMs below is the same day in milliseconds. The messages and
// forms spell these limits out by hand and must change with them.
constexpr double MaxSeconds = 86400;
constexpr long long MaxSleepMs = 86'400'000;

// One row per command, used to recognise it, to check its options and argument count, and to print
// its usage and its line in the help.
struct CommandForm {
    std::string_view name;
    std::string_view synopsis;
    std::string_view forms; // what the arguments may be; empty when nothing needs saying
    std::string_view options; // the command's own options, by name, blank-separated
    // Counted without the command's own name.
    size_t minArgs, maxArgs;
    // The two flags exclude a command from one side each: `sleep` from the command line, `run`
    // from a script.
    bool scriptOnly = false;
    bool notInScript = false;
};

// The table lives for the whole run, so formOf can hand out pointers into it.
const std::array<CommandForm, 14> &forms()
{
    static const std::array<CommandForm, 14> table{{
        {"write", "write REG DATA",
         "REG is a register name (no-op, intensity10, intensity32, scan-limit, config, user-font, test,\n"
         "digit0-plane0 ... digit3-plane0, digit0-plane1 ... digit3-plane1) or its address in hex (0x20 or 20);\n"
         "DATA is a byte in hex (0x53 or 53) or as eight bits, the highest first (01010011).",
         "", 2, 2},
        {"text", "text STRING [--plane 0|1]",
         "STRING is one to four printable ASCII characters (space to ~), written to digits 0, 1, 2, 3 of the plane "
         "(default 0).",
         "plane", 1, 1},
        {"config", "config [--global-clear] [--reset-blink] [--blink-enable] [--blink-fast] [--normal]",
         "Each flag given sets its bit of the configuration register (R, T, E, B, S); the others are cleared.",
         "global-clear reset-blink blink-enable blink-fast normal", 0, 0},
        {"intensity", "intensity D0 D1 D2 D3", "Each digit's intensity, 0 to 15.", "", 4, 4},
        {"scan-limit", "scan-limit 0|1", "0 shows digits 0 and 1, 1 shows all four.", "", 1, 1},
        {"test", "test on|off", "", "", 1, 1},
        {"upload", "upload [FONTFILE]",
         "FONTFILE is the font file the window writes (default KLD7140-1_fonts.txt in the current directory).", "", 0,
         1},
        {"demo", "demo", "", "", 0, 0},
        {"stream", "stream --passes N | --seconds S",
         "N passes (1 to 2147483647) or S seconds (more than 0, up to 86400; decimals allowed).", "passes seconds", 0,
         0},
        {"blink", "blink", "", "", 0, 0},
        {"show", "show [--json]", "", "json", 0, 0},
        {"run", "run FILE|-", "FILE is a script, one command per line; - reads it from standard input.", "", 1, 1,
         false, true},
        {"list", "list", "", "", 0, 0},
        {"sleep", "sleep MS", "MS is a time in milliseconds, 0 to 86400000.", "", 1, 1, true},
    }};
    return table;
}

// Compares the exact name, capitals included; an unknown one gives null.
const CommandForm *formOf(std::string_view name)
{
    for (const CommandForm &f : forms())
        if (f.name == name)
            return &f;
    return nullptr;
}

// The error with the command's accepted forms under it.
std::string withForms(const CommandForm &form, const std::string &what)
{
    // For `test` without an argument this gives "test: too few arguments" and below it "usage:
    // test on|off"; that command has no forms, so the text ends there.
    std::string text(form.name);
    text.append(": ").append(what).append("\nusage: ").append(form.synopsis);
    if (!form.forms.empty())
        text.append("\n").append(form.forms);
    return text;
}

// Whether the blank-separated `list` holds `word`.
bool hasWord(std::string_view list, std::string_view word)
{
    // Compares whole words. Looking for "seconds" in "passes seconds", the first blank is at 6,
    // "passes" differs and 7 characters are dropped; the rest has no blank and is compared to its
    // end.
    while (!list.empty()) {
        const size_t end = std::min(list.find(' '), list.size());
        if (list.substr(0, end) == word)
            return true;
        // The last word has no blank after it, so the step is limited to what is left; removing
        // more than the view holds is undefined.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

// Unlike std::isxdigit, it can be given any char, including a negative one.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A byte in hex, with or without 0x: its value, or nothing when it is not hex or beyond 0xFF.
std::optional<unsigned> hexByte(std::string_view text, bool &tooLarge)
{
    // Reset on each call, because prepareWrite uses the same flag for the register and then for
    // the data.
    tooLarge = false;
    // A lone "0x" keeps its x and is then refused as not hex.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || !std::all_of(text.begin(), text.end(), isHexDigit))
        return std::nullopt;
    // Leading zeros do not count towards the size, so "0x0053" is still 0x53. For zeros alone
    // `first` is the end of the text, from_chars reads nothing and the value stays 0.
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    // More than two digits after the zeros is above 0xFF: "100" is hex but too large, and the
    // caller can say so.
    if (text.size() - first > 2) {
        tooLarge = true;
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(text.data() + first, text.data() + text.size(), value, 16);
    return value;
}

bool isBitText(std::string_view text)
{
    return text.size() == 8 && text.find_first_not_of("01") == std::string_view::npos;
}

// Turns register and data into a single write. args[0] is the command's name, and prepareCommand
// has already made sure that two more follow.
std::optional<PreparedCommand> prepareWrite(const CommandForm &form, const std::vector<std::string> &args,
                                            std::string &error)
{
    const std::string &reg = args[1], &data = args[2];
    // The name is tried as typed, then as a hex address, then in lower case. An address that no
    // register has leaves `row` null, and so does one above 0xFF; both end as an unknown register.
    const RegisterRow *row = Reg::byKey(reg);
    bool tooLarge = false;
    if (!row) {
        std::string lower = reg;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (const std::optional<unsigned> address = hexByte(lower, tooLarge))
            row = Reg::byAddress(*address);
        else
            row = Reg::byKey(lower);
    }
    if (!row) {
        error = withForms(form, "unknown register \"" + reg + "\"");
        return std::nullopt;
    }
    std::string bits;
    // Must come before the hex reading: 01010011 consists of hex digits too and would be refused
    // there as too large.
    if (isBitText(data)) {
        bits = data;
    } else if (const std::optional<unsigned> value = hexByte(data, tooLarge)) {
        // 0x53 is written as the two hex digits 53 and then as the bits 01010011, the same form as
        // data typed in bits.
        bits = ParseBin(hexText(*value, 2));
    } else {
        // At this point the flag tells about the data, since the call just above reset it.
        error = withForms(form, tooLarge ? "data \"" + data + "\" is out of range (0x00 to 0xFF)"
                                         : "data \"" + data + "\" is neither hex nor eight bits");
        return std::nullopt;
    }
    PreparedCommand command;
    // The kind is left as it starts, as it is for the other commands that are nothing but register
    // writes.
    command.writes.push_back({row->bits, bits});
    return command;
}

// Makes one write per character. Any bad character refuses the whole text, so a part of it is
// never written.
std::optional<PreparedCommand> prepareText(const CommandForm &form, const std::string &text, int plane,
                                           std::string &error)
{
    if (text.empty() || text.size() > size_t(Reg::Digits)) {
        error = withForms(form, "\"" + text + "\" has " + std::to_string(text.size()) + " characters");
        return std::nullopt;
    }
    PreparedCommand command;
    for (size_t digit = 0; digit < text.size(); ++digit) {
        // As an unsigned value, a byte of 0x80 or more lies above 0x7E instead of being negative.
        const unsigned char c = static_cast<unsigned char>(text[digit]);
        if (c < 0x20 || c > 0x7E) {
            error = withForms(form,
                              "character " + std::to_string(digit + 1) + " of \"" + text + "\" is not printable ASCII");
            return std::nullopt;
        }
        // The first character goes to digit 0: "AB" on plane 1 writes 0x41 to digit 0 and 0x42 to
        // digit 1 of that plane. Digits beyond the text get no write.
        command.writes.push_back({Reg::digit(plane, int(digit)).bits, ParseBin(hexText(c, 2))});
    }
    return command;
}

std::optional<PreparedCommand> prepareUpload(const CommandForm &form, const std::vector<std::string> &args,
                                             std::string &error)
{
    PreparedCommand command;
    const std::string path = args.size() > 1 ? args[1] : std::string(FontFileName);
    // The buffer has its full size and is all blanks before the file is read into it.
    command.fontBits = std::string(FontLayout::PixelCount, ' ');
    // Read while preparing and not while sending, so an unusable file is found before the upload
    // writes its first register.
    const FontFileResult result = readFontFile(path, command.fontBits);
    if (!result.ok) {
        // The trouble lies in the file and not in the usage, so the command's forms are not added.
        error = std::string(form.name) + ": " + fontReadFailureText() + "\n" + fontFileFailureDetail(result);
        return std::nullopt;
    }
    return command;
}
} // namespace

// Refers to the constant table above, so the span stays valid for the whole run.
std::span<const OptionSpec> commandOptions() { return Options; }

// Follows the order of the table, and marks the commands that the command line itself does not
// accept.
std::string commandsHelp()
{
    std::string text;
    for (const CommandForm &f : forms()) {
        text += "  " + std::string(f.synopsis);
        if (f.scriptOnly)
            text += "   (in a script)";
        text += "\n";
    }
    return text;
}

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high)
{
    long long value = 0;
    // The whole text must be the number: "4x" stops early, and " 4" and "+4" do not start as one.
    // A number too big for the type is an error as well, so it cannot wrap into the range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Checks the name, the options and the argument count against the command's form, then lets the
// command's branch check the values. Nothing is sent to the bus here; the result holds all that
// runCommand or the script runner needs.
std::optional<PreparedCommand> prepareCommand(const ParsedArguments &parsed, bool inScript, std::string &error)
{
    const std::vector<std::string> &args = parsed.plain;
    const CommandForm *form = args.empty() ? nullptr : formOf(args[0]);
    // `sleep` outside a script and `run` inside one are answered like an unknown name.
    if (!form || (form->scriptOnly && !inScript) || (form->notInScript && inScript)) {
        error = args.empty() ? "no command given" : "unknown command \"" + args[0] + "\"";
        error += "; the commands are:";
        // Lists just the commands that would be accepted in this place.
        for (const CommandForm &f : forms())
            if (inScript ? !f.notInScript : !f.scriptOnly)
                error.append(" ").append(f.name);
        error += inScript ? "" : " (see --help)";
        return std::nullopt;
    }
    for (const auto &[name, value] : parsed.options) {
        // The bus settings are not in any form's list, so the caller must have taken them out
        // before.
        if (!hasWord(form->options, name)) {
            error = withForms(*form, "--" + name + " is not an option of " + std::string(form->name));
            return std::nullopt;
        }
    }
    // A form was found, so args[0] exists and the subtraction cannot wrap.
    const size_t count = args.size() - 1;
    if (count < form->minArgs || count > form->maxArgs) {
        error = withForms(*form, count < form->minArgs ? "too few arguments" : "too many arguments");
        return std::nullopt;
    }
    // Returns the value of the last occurrence, so a repeated option overrides the earlier one, or
    // null if it was not given. The pointer leads into `parsed`. For a flag without a value, only
    // null or not null matters.
    auto option = [&parsed](std::string_view name) -> const std::string * {
        const std::string *found = nullptr;
        for (const auto &[n, v] : parsed.options)
            if (n == name)
                found = &v;
        return found;
    };

    std::optional<PreparedCommand> command;
    const std::string &name = args[0];
    if (name == "write") {
        command = prepareWrite(*form, args, error);
    } else if (name == "text") {
        int plane = 0;
        if (const std::string *p = option("plane")) {
            const std::optional<long long> n = wholeNumber(*p, 0, 1);
            if (!n) {
                error = withForms(*form, "--plane takes 0 or 1, not \"" + *p + "\"");
                return std::nullopt;
            }
            plane = int(*n);
        }
        command = prepareText(*form, args[1], plane, error);
    } else if (name == "config") {
        // Starts with all bits clear and not from what the chip holds, so `config` without flags
        // writes zero.
        std::string bits = "00000000";
        for (const ConfigFlag &flag : ConfigFlags)
            if (option(flag.option))
                bits = withConfigFlag(bits, flag.bit, true);
        // emplace creates the command inside the optional and returns it, ready to be filled.
        command.emplace().writes.push_back({Reg::Configuration.bits, bits});
    } else if (name == "intensity") {
        // All four levels are checked before a write is made, so a bad last one does not leave the
        // first pair changed.
        std::array<int, 4> level{};
        for (size_t d = 0; d < level.size(); ++d) {
            const std::optional<long long> n = wholeNumber(args[d + 1], 0, 15);
            if (!n) {
                error = withForms(*form, "intensity \"" + args[d + 1] + "\" of digit " + std::to_string(d)
                                             + " is not 0 to 15");
                return std::nullopt;
            }
            level[d] = int(*n);
        }
        // Two digits share a register, so four levels become two writes: `intensity 1 2 3 4` sends
        // 1 and 2 to Intensity10, 3 and 4 to Intensity32.
        command.emplace().writes = {{Reg::Intensity10.bits, ParseBin(intensityPairHex(level[0], level[1]))},
                                    {Reg::Intensity32.bits, ParseBin(intensityPairHex(level[2], level[3]))}};
    } else if (name == "scan-limit") {
        const std::optional<long long> n = wholeNumber(args[1], 0, 1);
        if (!n) {
            error = withForms(*form, "\"" + args[1] + "\" is not 0 or 1");
            return std::nullopt;
        }
        command.emplace().writes.push_back({Reg::ScanLimit.bits, ParseBin(scanLimitHex(int(*n)))});
    } else if (name == "test") {
        // Anything but these two exact words is refused, capitals included.
        if (args[1] != "on" && args[1] != "off") {
            error = withForms(*form, "\"" + args[1] + "\" is not on or off");
            return std::nullopt;
        }
        command.emplace().writes.push_back({Reg::DisplayTest.bits, std::string(displayTestBits(args[1] == "on"))});
    } else if (name == "upload") {
        command = prepareUpload(*form, args, error);
        // Only a font that was read makes an upload; otherwise `command` is empty and `error`
        // already says why.
        if (command)
            command->kind = Kind::Upload;
    } else if (name == "stream") {
        const std::string *passes = option("passes");
        const std::string *seconds = option("seconds");
        // Equal means both or neither were given. Looking at `passes` alone is then enough to pick
        // the message.
        if (bool(passes) == bool(seconds)) {
            error = withForms(*form, passes ? "give --passes or --seconds, not both" : "give --passes or --seconds");
            return std::nullopt;
        }
        command.emplace().kind = Kind::Stream;
        if (passes) {
            const std::optional<long long> n = wholeNumber(*passes, 1, MaxPasses);
            if (!n) {
                error = withForms(*form, "--passes takes 1 to 2147483647, not \"" + *passes + "\"");
                return std::nullopt;
            }
            // At least 1, which matters to runCommand: there a zero number of passes means that
            // the time decides.
            command->passes = *n;
        } else {
            double s = 0;
            // The fixed format knows no exponent, so "1e3" stops at the e and is refused for its
            // unread rest.
            const auto [end, failure] =
                std::from_chars(seconds->data(), seconds->data() + seconds->size(), s, std::chars_format::fixed);
            // Written as !(s > 0) so that "nan", which from_chars accepts, is refused too; "inf"
            // fails the upper limit.
            if (seconds->empty() || failure != std::errc() || end != seconds->data() + seconds->size() || !(s > 0)
                || s > MaxSeconds) {
                error = withForms(*form, "--seconds takes more than 0 and up to 86400, not \"" + *seconds + "\"");
                return std::nullopt;
            }
            command->seconds = s;
        }
    } else if (name == "sleep") {
        const std::optional<long long> ms = wholeNumber(args[1], 0, MaxSleepMs);
        if (!ms) {
            error = withForms(*form, "\"" + args[1] + "\" is not 0 to 86400000 milliseconds");
            return std::nullopt;
        }
        command.emplace().kind = Kind::Sleep;
        command->sleepMs = *ms;
    } else if (name == "show") {
        command.emplace().kind = Kind::Show;
        command->json = option("json") != nullptr;
    } else if (name == "run") {
        command.emplace().kind = Kind::Run;
        command->path = args[1];
    } else {
        // What is left is `demo`, `blink` or `list`. A command added to forms() without a branch
        // of its own would be run as `list`.
        command.emplace().kind = name == "demo" ? Kind::Demo : name == "blink" ? Kind::Blink : Kind::List;
    }
    if (command)
        command->name = name;
    return command;
}

// The kinds that answer false neither write to the port nor read from it, so they work without
// hardware. A script always opens the port, whatever its lines turn out to hold.
bool needsPort(const PreparedCommand &command)
{
    switch (command.kind) {
    case Kind::Registers:
    case Kind::Upload:
    case Kind::Demo:
    case Kind::Stream:
    case Kind::Blink:
    case Kind::Run:
        return true;
    case Kind::Show:
    case Kind::Sleep:
    case Kind::List:
        return false;
    }
    // Reached only by a value outside the cases above, which is then treated as needing the port.
    return true;
}

// Carries out a command that prepareCommand has checked. A lost port or an interruption is not
// reported in the returned outcome: the session holds both, and runCli turns them into the exit
// status.
Outcome runCommand(const PreparedCommand &command, CliSession &session)
{
    Bus &bus = session.bus();
    const BusSettings &settings = session.settings();
    const int16_t driver = int16_t(settings.driver);
    switch (command.kind) {
    case Kind::Registers:
        // Sent in the order in which they were prepared.
        for (const RegisterData &write : command.writes)
            bus.WriteDriverRegister(write.address, write.data, driver, settings.global);
        break;
    case Kind::Upload:
        // "Send Fonts to All Drivers" with --global, else "Send Fonts to Current Driver".
        UploadFonts(bus, Reg::UserFont.bits, command.fontBits, driver, settings.global);
        break;
    case Kind::Demo:
        SendDemonstrationPattern(bus);
        break;
    case Kind::Stream: {
        // Used only when no number of passes was given.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(command.seconds);
        // With a time, the clock is read before each pass, so a pass that has begun is completed
        // and may end a little after the limit.
        for (long long pass = 0; command.passes ? pass < command.passes : std::chrono::steady_clock::now() < end;
             ++pass) {
            // Looked at between passes, so Ctrl-C or a lost port ends even a very long stream
            // after the pass in progress.
            if (session.interrupted() || session.lost())
                break;
            WriteTestStreamNoOp(bus);
        }
        break;
    }
    case Kind::Blink: {
        // On a PC parallel port, the address after the base is the status register, where input
        // lines are read. Any masked bit that is set counts as high.
        const bool high = bus.DlPortReadPortUshort(session.base() + 1) & bus.state().BlinkMask;
        // No choice for the port is treated like the simulated one, so the output names a backend
        // only when it is a real one.
        const PortChoice *choice = bus.access().choice(session.base());
        const bool real = choice && choice->real();
        session.out() << (high ? "high" : "low") << " ("
                      << (real ? "the port's BLINK input, " + choice->backendName
                               : std::string("the virtual chips' BLINK, simulated port"))
                      << ")\n";
        break;
    }
    case Kind::Show: {
        // The time is taken once for the whole view, so all chips are shown at the same moment of
        // their blinking.
        const BoardView view{settings.spi, settings.drivers, session.board().clock().nowNs()};
        session.out() << (command.json ? boardJson(session.board(), view)
                                       : boardText(session.board(), view, session.colour()));
        break;
    }
    case Kind::Sleep: {
        // The end is fixed before the first step, so the small delays of the steps do not add up.
        // `sleep 120` waits about 50, 50 and 20 ms.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(command.sleepMs);
        // In short steps, so Ctrl-C ends it at once.
        while (!session.interrupted()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                break;
            // The type is given to std::min because the remaining time and the 50 ms are different
            // duration types.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
        }
        break;
    }
    case Kind::List:
        // Asks the factories what there is and selects nothing. A tab separates the id, which
        // --hardware takes, from its description.
        for (const HardwareEntry &entry : listHardware(bus.access().factories(), session.base()))
            session.out() << entry.id << '\t' << entry.description << '\n';
        break;
    case Kind::Run:
        // runCli sends a `run` from the command line to runScriptFile, so it does not come this
        // way.
        return {ExitBadInput, "run: not inside a script"};
    }
    // Each command's output appears before a script's next command starts. A failure is not tested
    // here: it stays in the stream's state, and runCli finds it at the end.
    session.out().flush();
    return {};
}
