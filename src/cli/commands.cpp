// The table of commands and the function of each; the rules themselves are the core's, shared with the window.
#include "cli/commands.h"

#include "cli/board_text.h"
#include "cli/hardware_choice.h"
#include "cli/replay_command.h"
#include "cli/script_runner.h"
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
// The configuration flags, named as the panel's frames name them.
struct ConfigFlag {
    std::string_view option;
    int bit;
};
constexpr std::array<ConfigFlag, 5> ConfigFlags{{
    {"global-clear", Reg::ConfigR},
    {"reset-blink", Reg::ConfigT},
    {"blink-enable", Reg::ConfigE},
    {"blink-fast", Reg::ConfigB},
    {"normal", Reg::ConfigS},
}};

constexpr long long MaxPasses = 2147483647;
constexpr double MaxSeconds = 86400;
constexpr long long MaxSleepMs = 86'400'000;

CommandCheck accepted(std::function<Outcome(CliSession &)> run)
{
    CommandCheck check;
    check.run = std::move(run);
    return check;
}

CommandCheck refused(std::string what, bool showForms = true)
{
    CommandCheck check;
    check.error = std::move(what);
    check.showForms = showForms;
    return check;
}

// A command that is register writes, in order, each to the driver (or all) of the settings.
struct RegisterData {
    std::string_view address;
    std::string data;
};
CommandCheck registerWrites(std::vector<RegisterData> writes)
{
    return accepted([writes = std::move(writes)](CliSession &session) {
        const BusSettings &settings = session.settings();
        for (const RegisterData &write : writes)
            session.bus().WriteDriverRegister(write.address, write.data, int16_t(settings.driver), settings.global);
        return Outcome{};
    });
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A byte in hex, with or without 0x: its value, or nothing when it is not hex or beyond 0xFF.
std::optional<unsigned> hexByte(std::string_view text, bool &tooLarge)
{
    tooLarge = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || !std::all_of(text.begin(), text.end(), isHexDigit))
        return std::nullopt;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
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

CommandCheck checkWrite(const CommandCall &call)
{
    const std::string &reg = call.args[0], &data = call.args[1];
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
    if (!row)
        return refused("unknown register \"" + reg + "\"");
    std::string bits;
    if (isBitText(data)) {
        bits = data;
    } else if (const std::optional<unsigned> value = hexByte(data, tooLarge)) {
        bits = ParseBin(hexText(*value, 2));
    } else {
        return refused(tooLarge ? "data \"" + data + "\" is out of range (0x00 to 0xFF)"
                                : "data \"" + data + "\" is neither hex nor eight bits");
    }
    return registerWrites({{row->bits, bits}});
}

CommandCheck checkText(const CommandCall &call)
{
    int plane = 0;
    if (const std::string *p = call.option("plane")) {
        const std::optional<long long> n = wholeNumber(*p, 0, 1);
        if (!n)
            return refused("--plane takes 0 or 1, not \"" + *p + "\"");
        plane = int(*n);
    }
    const std::string &text = call.args[0];
    if (text.empty() || text.size() > size_t(Reg::Digits))
        return refused("\"" + text + "\" has " + std::to_string(text.size()) + " characters");
    std::vector<RegisterData> writes;
    for (size_t digit = 0; digit < text.size(); ++digit) {
        const unsigned char c = static_cast<unsigned char>(text[digit]);
        if (c < 0x20 || c > 0x7E)
            return refused("character " + std::to_string(digit + 1) + " of \"" + text + "\" is not printable ASCII");
        writes.push_back({Reg::digit(plane, int(digit)).bits, ParseBin(hexText(c, 2))});
    }
    return registerWrites(std::move(writes));
}

CommandCheck checkConfig(const CommandCall &call)
{
    std::string bits = "00000000";
    for (const ConfigFlag &flag : ConfigFlags)
        if (call.option(flag.option))
            bits = withConfigFlag(bits, flag.bit, true);
    return registerWrites({{Reg::Configuration.bits, bits}});
}

CommandCheck checkIntensity(const CommandCall &call)
{
    std::array<int, 4> level{};
    for (size_t d = 0; d < level.size(); ++d) {
        const std::optional<long long> n = wholeNumber(call.args[d], 0, 15);
        if (!n)
            return refused("intensity \"" + call.args[d] + "\" of digit " + std::to_string(d) + " is not 0 to 15");
        level[d] = int(*n);
    }
    return registerWrites({{Reg::Intensity10.bits, ParseBin(intensityPairHex(level[0], level[1]))},
                           {Reg::Intensity32.bits, ParseBin(intensityPairHex(level[2], level[3]))}});
}

CommandCheck checkScanLimit(const CommandCall &call)
{
    const std::optional<long long> n = wholeNumber(call.args[0], 0, 1);
    if (!n)
        return refused("\"" + call.args[0] + "\" is not 0 or 1");
    return registerWrites({{Reg::ScanLimit.bits, ParseBin(scanLimitHex(int(*n)))}});
}

CommandCheck checkTest(const CommandCall &call)
{
    const std::string &state = call.args[0];
    if (state != "on" && state != "off")
        return refused("\"" + state + "\" is not on or off");
    return registerWrites({{Reg::DisplayTest.bits, std::string(displayTestBits(state == "on"))}});
}

CommandCheck checkUpload(const CommandCall &call)
{
    const std::string path = call.args.empty() ? std::string(FontFileName) : call.args[0];
    std::string fontBits(FontLayout::PixelCount, ' ');
    const FontFileResult result = readFontFile(path, fontBits);
    if (!result.ok)
        return refused("upload: " + fontReadFailureText() + "\n" + fontFileFailureDetail(result), false);
    return accepted([fontBits](CliSession &session) {
        // "Send Fonts to All Drivers" with --global, else "Send Fonts to Current Driver".
        const BusSettings &settings = session.settings();
        UploadFonts(session.bus(), Reg::UserFont.bits, fontBits, int16_t(settings.driver), settings.global);
        return Outcome{};
    });
}

CommandCheck checkDemo(const CommandCall &)
{
    return accepted([](CliSession &session) {
        SendDemonstrationPattern(session.bus());
        return Outcome{};
    });
}

CommandCheck checkStream(const CommandCall &call)
{
    const std::string *passesText = call.option("passes");
    const std::string *secondsText = call.option("seconds");
    if (bool(passesText) == bool(secondsText))
        return refused(passesText ? "give --passes or --seconds, not both" : "give --passes or --seconds");
    long long passes = 0;
    double seconds = 0;
    if (passesText) {
        const std::optional<long long> n = wholeNumber(*passesText, 1, MaxPasses);
        if (!n)
            return refused("--passes takes 1 to 2147483647, not \"" + *passesText + "\"");
        passes = *n;
    } else {
        const std::string &text = *secondsText;
        const auto [end, failure] =
            std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
        if (text.empty() || failure != std::errc() || end != text.data() + text.size() || !(seconds > 0)
            || seconds > MaxSeconds)
            return refused("--seconds takes more than 0 and up to 86400, not \"" + text + "\"");
    }
    return accepted([passes, seconds](CliSession &session) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (long long pass = 0; passes ? pass < passes : std::chrono::steady_clock::now() < end; ++pass) {
            if (session.interrupted() || session.lost())
                break;
            WriteTestStreamNoOp(session.bus());
        }
        return Outcome{};
    });
}

CommandCheck checkBlink(const CommandCall &)
{
    return accepted([](CliSession &session) {
        Bus &bus = session.bus();
        const bool high = bus.DlPortReadPortUshort(session.base() + 1) & bus.state().BlinkMask;
        const PortChoice *choice = bus.chooser().choice(session.base());
        const bool real = choice && choice->real();
        session.out() << (high ? "high" : "low") << " ("
                      << (real ? "the port's BLINK input, " + choice->backendName
                               : std::string("the virtual chips' BLINK, simulated port"))
                      << ")\n";
        return Outcome{};
    });
}

CommandCheck checkShow(const CommandCall &call)
{
    const bool json = call.option("json") != nullptr;
    return accepted([json](CliSession &session) {
        const BusSettings &settings = session.settings();
        const BoardView view{settings.spi, settings.drivers, session.board().clock().nowNs()};
        session.out() << (json ? boardJson(session.board(), view) : boardText(session.board(), view, session.colour()));
        return Outcome{};
    });
}

CommandCheck checkSleep(const CommandCall &call)
{
    const std::optional<long long> ms = wholeNumber(call.args[0], 0, MaxSleepMs);
    if (!ms)
        return refused("\"" + call.args[0] + "\" is not 0 to 86400000 milliseconds");
    return accepted([ms = *ms](CliSession &session) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // In short steps, so Ctrl-C ends it at once.
        while (!session.interrupted()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                break;
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
        }
        return Outcome{};
    });
}

CommandCheck checkRun(const CommandCall &call)
{
    return accepted([path = call.args[0]](CliSession &session) { return runScriptFile(path, session); });
}

CommandCheck checkList(const CommandCall &)
{
    return accepted([](CliSession &session) {
        for (const HardwareEntry &entry : listHardware(session.bus().chooser().factories(), session.base()))
            session.out() << entry.id << '\t' << entry.description << '\n';
        return Outcome{};
    });
}

const std::vector<CommandRow> &table()
{
    static const std::vector<CommandRow> rows{
        {
            .name = "write",
            .synopsis = "write REG DATA",
            .forms = "REG is a register name (no-op, intensity10, intensity32, scan-limit, config, user-font, test,\n"
                     "digit0-plane0 ... digit3-plane0, digit0-plane1 ... digit3-plane1) or its address in hex (0x20 "
                     "or 20);\nDATA is a byte in hex (0x53 or 53) or as eight bits, the highest first (01010011).",
            .minArgs = 2,
            .maxArgs = 2,
            .check = checkWrite,
        },
        {
            .name = "text",
            .synopsis = "text STRING [--plane 0|1]",
            .forms = "STRING is one to four printable ASCII characters (space to ~), written to digits 0, 1, 2, 3 of "
                     "the plane (default 0).",
            .options = {{"plane", true}},
            .minArgs = 1,
            .maxArgs = 1,
            .check = checkText,
        },
        {
            .name = "config",
            .synopsis = "config [--global-clear] [--reset-blink] [--blink-enable] [--blink-fast] [--normal]",
            .forms = "Each flag given sets its bit of the configuration register (R, T, E, B, S); the others are "
                     "cleared.",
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
            .minArgs = 1,
            .maxArgs = 1,
            .check = checkTest,
        },
        {
            .name = "upload",
            .synopsis = "upload [FONTFILE]",
            .forms = "FONTFILE is the font file the window writes (default KLD7140-1_fonts.txt in the current "
                     "directory).",
            .maxArgs = 1,
            .check = checkUpload,
        },
        {
            .name = "demo",
            .synopsis = "demo",
            .check = checkDemo,
        },
        {
            .name = "stream",
            .synopsis = "stream --passes N | --seconds S",
            .forms = "N passes (1 to 2147483647) or S seconds (more than 0, up to 86400; decimals allowed).",
            .options = {{"passes", true}, {"seconds", true}},
            .check = checkStream,
        },
        {
            .name = "blink",
            .synopsis = "blink",
            .check = checkBlink,
        },
        {
            .name = "show",
            .synopsis = "show [--json]",
            .options = {{"json"}},
            .needsPort = false,
            .check = checkShow,
        },
        {
            .name = "run",
            .synopsis = "run FILE|-",
            .forms = "FILE is a script, one command per line; - reads it from standard input.",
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
            .check = checkReplay,
        },
        {
            .name = "list",
            .synopsis = "list",
            .needsPort = false,
            .check = checkList,
        },
        {
            .name = "sleep",
            .synopsis = "sleep MS",
            .forms = "MS is a time in milliseconds, 0 to 86400000.",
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
    return row.place == CommandPlace::Anywhere || (row.place == CommandPlace::ScriptOnly) == inScript;
}
} // namespace

const std::string *CommandCall::option(std::string_view name) const
{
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

std::string commandsHelp()
{
    std::string text;
    for (const CommandRow &row : table()) {
        text += "  " + std::string(row.synopsis);
        if (row.place == CommandPlace::ScriptOnly)
            text += "   (in a script)";
        text += "\n";
    }
    return text;
}

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<PreparedCommand> prepareCommand(const ParsedArguments &parsed, bool inScript, std::string &error)
{
    const std::vector<std::string> &words = parsed.plain;
    const CommandRow *row = words.empty() ? nullptr : commandRow(words[0]);
    if (!row || !allowedIn(*row, inScript)) {
        error = words.empty() ? "no command given" : "unknown command \"" + words[0] + "\"";
        error += "; the commands are:";
        for (const CommandRow &r : table())
            if (allowedIn(r, inScript))
                error.append(" ").append(r.name);
        error += inScript ? "" : " (see --help)";
        return std::nullopt;
    }
    for (const auto &[name, value] : parsed.options) {
        if (!takes(*row, name)) {
            error = withForms(*row, "--" + name + " is not an option of " + std::string(row->name));
            return std::nullopt;
        }
    }
    const size_t count = words.size() - 1;
    if (count < row->minArgs || count > row->maxArgs) {
        error = withForms(*row, count < row->minArgs ? "too few arguments" : "too many arguments");
        return std::nullopt;
    }
    const CommandCall call{{words.begin() + 1, words.end()}, parsed.options};
    CommandCheck checked = row->check(call);
    if (!checked.run) {
        error = checked.showForms ? withForms(*row, checked.error) : checked.error;
        return std::nullopt;
    }
    return PreparedCommand{row, std::move(checked.run)};
}
