// The command-line program: options first, then the hardware, then the command, each failure told plainly.
#include "cli/cli_program.h"

#include "cli/commands.h"
#include "cli/hardware_choice.h"
#include "cli/script_runner.h"
#include "core/capture/pulseview_setup.h"
#include "core/capture/vcd_recorder.h"
#include "core/ports/simulated/backend.h"
#include "words/port_words.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#ifndef KLD_VERSION
#define KLD_VERSION "unknown"
#endif

namespace
{
// What the program's own options say; the bus settings are read separately (busSettings).
struct ProgramOptions {
    bool help = false;
    bool version = false;
    int32_t base = Lpt1Address;
    std::optional<std::string> hardware; // --hardware, or "simulated" for --simulate
    std::string record;
    bool force = false;
};

std::optional<ProgramOptions> programOptionsOf(const ParsedArguments &parsed, std::string &error)
{
    ProgramOptions options;
    for (const auto &[name, value] : parsed.options) {
        if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        } else if (name == "port") {
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (lower != "lpt1" && lower != "lpt2") {
                error = "--port takes lpt1 or lpt2, not \"" + value + "\"";
                return std::nullopt;
            }
            options.base = lower == "lpt1" ? Lpt1Address : Lpt2Address;
        } else if (name == "hardware" || name == "simulate") {
            const std::string id = name == "simulate" ? std::string(SimulatedPort::Id) : value;
            if (options.hardware && *options.hardware != id) {
                error = "--hardware " + *options.hardware + " and --" + name + (name == "simulate" ? "" : " " + value)
                        + " name different hardware";
                return std::nullopt;
            }
            options.hardware = id;
        } else if (name == "record") {
            if (value.empty()) {
                error = "--record needs a file name";
                return std::nullopt;
            }
            options.record = value;
        } else if (name == "force") {
            options.force = true;
        }
    }
    return options;
}

std::string portName(int32_t base) { return base == Lpt2Address ? "LPT2" : "LPT1"; }

// Writes the message to stderr after the program's name.
void tell(CliOutput &output, const std::string &message)
{
    if (message.empty())
        return;
    output.err << CliName << ": " << message << "\n";
    output.err.flush();
}

// A mistake in the options; a command's own mistakes come with its forms instead.
int usageError(CliOutput &output, const std::string &message)
{
    tell(output, message + "\nTry '" + std::string(CliName) + " --help' for more information.");
    return ExitBadInput;
}

// The hardware for the session's port: chosen now, and told when it cannot serve. Only the
// simulated port asked for by name runs there, and a saved choice that cannot be read is never
// replaced by the automatic one: --hardware names the hardware without reading the saved choices.
Outcome openHardware(const ProgramOptions &options, CliSession &session)
{
    PortChooser &chooser = session.bus().chooser();
    const ActionWords words = ActionWords::commandLine();
    PortSelection selection;
    if (options.hardware) {
        std::string error;
        const std::optional<PortSelection> named = selectionFromId(*options.hardware, chooser, error, options.base);
        if (!named)
            return {ExitBadInput, error};
        selection = *named;
        if (const PortFault refused = chooser.refusal(options.base, selection); refused.failed())
            return {ExitBadInput, portFaultText(refused, words)};
    } else {
        const SavedChoices::Read saved = savedHardware(chooser, options.base);
        if (saved.problem.failed())
            return {ExitHardwareFailure, portFaultText(saved.problem, words)
                                             + (saved.problem.problem == PortProblem::SavedChoicesFileUnusable
                                                    ? " Name the hardware with the --hardware option."
                                                    : "")};
        selection = saved.choice;
        if (selection.factoryId == SimulatedPort::Id)
            return {ExitHardwareFailure, portName(options.base)
                                             + " is set to the simulated port with the window's Hardware… button; "
                                               "give --simulate to write to the simulated port, or choose hardware "
                                               "with the --hardware option."};
        if (const PortFault refused = chooser.refusal(options.base, selection); refused.failed())
            return {ExitHardwareFailure, portFaultText(refused, words)};
    }
    chooser.select(options.base, selection);
    const PortChoice *choice = chooser.choice(options.base);
    const bool simulatedAsked = selection.factoryId == SimulatedPort::Id;
    if (!choice || choice->fault.failed() || choice->notice.failed() || (!choice->real() && !simulatedAsked)) {
        const PortFault &fault = choice && choice->notice.failed() ? choice->notice
                                 : choice                          ? choice->fault
                                                                   : PortFault{};
        const std::string reason = portFaultText(fault, words);
        return {ExitHardwareFailure, reason.empty() ? "no hardware serves " + portName(options.base) + "." : reason};
    }
    session.watchPort();
    return {};
}

Outcome startRecording(const ProgramOptions &options, CliSession &session, VcdRecorder &recorder, CliOutput &output)
{
    struct stat there = {};
    // The PulseView setup beside it is the user's file too.
    for (const std::string &path : {options.record, pulseViewSetupPath(options.record)})
        if (!options.force && !path.empty() && ::lstat(path.c_str(), &there) == 0)
            return {ExitBadInput, path + " already exists; give --force to replace it."};
    std::string error, setupProblem;
    if (!session.board().startRecording(recorder, options.record, &error, options.force, &setupProblem))
        return {ExitBadInput, "could not start recording: " + error + "."};
    if (!setupProblem.empty())
        tell(output, setupProblem + "; the recording goes on.");
    return {};
}

Outcome finishRecording(CliSession &session, VcdRecorder &recorder)
{
    session.board().stopRecording();
    std::string error;
    if (recorder.finish(&error))
        return {};
    return {ExitHardwareFailure, "the recording stopped: " + error + ". The file holds the first "
                                     + std::to_string(recorder.savedWrites()) + " writes in full."};
}

} // namespace

std::span<const OptionSpec> globalOptions()
{
    static const std::vector<OptionSpec> list{{"help", false},    {"version", false},  {"port", true},
                                              {"hardware", true}, {"simulate", false}, {"record", true},
                                              {"force", false},   {"spi", false},      {"i2c", false},
                                              {"drivers", true},  {"driver", true},    {"global", false}};
    return list;
}

std::span<const OptionSpec> programOptions()
{
    static const std::vector<OptionSpec> all = [] {
        std::vector<OptionSpec> list(globalOptions().begin(), globalOptions().end());
        const std::span<const OptionSpec> own = commandOptions();
        list.insert(list.end(), own.begin(), own.end());
        return list;
    }();
    return all;
}

std::optional<BusSettings> busSettings(const ParsedArguments &parsed, BusSettings settings, std::string &error)
{
    bool spi = false, i2c = false, driverGiven = false;
    for (const auto &[name, value] : parsed.options) {
        if (name == "spi" || name == "i2c") {
            (name == "spi" ? spi : i2c) = true;
            settings.spi = name == "spi";
            settings.typeGiven = true;
        } else if (name == "drivers" || name == "driver") {
            const std::optional<long long> n = wholeNumber(value, 1, 16);
            if (!n) {
                error = "--" + name + " takes 1 to 16, not \"" + value + "\"";
                return std::nullopt;
            }
            (name == "drivers" ? settings.drivers : settings.driver) = int(*n);
            driverGiven |= name == "driver";
            settings.driversGiven |= name == "drivers";
        } else if (name == "global") {
            settings.global = true;
        }
    }
    if (spi && i2c) {
        error = "--spi and --i2c contradict each other";
        return std::nullopt;
    }
    if (settings.driver > settings.drivers) {
        if (!driverGiven) {
            settings.driver = settings.drivers; // fewer drivers for one line bring the driver down, as on the panel
        } else {
            error = "--driver " + std::to_string(settings.driver) + " is beyond the " + std::to_string(settings.drivers)
                    + " driver" + (settings.drivers == 1 ? "" : "s") + ": give --drivers "
                    + std::to_string(settings.driver) + " or more";
            return std::nullopt;
        }
    }
    return settings;
}

std::string lostPortText(const PortFault &fault)
{
    return portFaultText(fault, ActionWords::commandLine()) + " Stopped; the writes after the loss reached only "
           + "the virtual chips.";
}

std::string cliHelp()
{
    return "Usage: " + std::string(CliName) + " [OPTIONS] COMMAND [ARGUMENTS]\n"
           + "Writes the registers of KLD7140 (SPI) and KLD7141 (I2C) LED drivers from a shell or a script, "
             "through the\nbench's hardware, and shows what the virtual chips hold.\n\n"
             "Hardware:\n"
             "  --port lpt1|lpt2   the port address and the hardware saved for it with the window's Hardware… "
             "button\n"
             "                     (default lpt1; the automatic choice where none is saved; a saved choice that "
             "cannot\n"
             "                     be read stops the program, status 1)\n"
             "  --hardware ID      other hardware, as `list` prints it (automatic, simulated, ppdev:/dev/parport0, "
             "...);\n"
             "                     the saved choices are not read\n"
             "  --simulate         the simulated port (--hardware simulated)\n"
             "  --record FILE      record every port write to a VCD file (sigrok, GTKWave)\n"
             "  --force            replace the recording's file if it exists\n"
             "Bus settings (also at the start of a script line, for that line):\n"
             "  --spi | --i2c      KLD7140 chips on the SPI lines (default), or KLD7141 chips on the I2C lines\n"
             "  --drivers N        the number of chips, 1 to 16 (default 1)\n"
             "  --driver D         the chip written to, 1 to N (default 1)\n"
             "  --global           write every chip at once\n"
             "Commands:\n"
           + commandsHelp()
           + "Other options: --help, --version. Options take their value after = or a space.\n"
             "Exit status: 0 done, 1 the hardware could not serve (or stopped), 2 bad usage or input (nothing "
             "written),\n130 interrupted.\n"
             "See kld-testbench-cli(1) for the details.\n";
}

int runCli(std::span<const std::string> args, Bus &bus, CliOutput output, std::istream &in,
           const std::atomic<bool> *interrupted)
{
    std::string error;
    const std::optional<ParsedArguments> parsed = parseArguments(args, programOptions(), error);
    if (!parsed)
        return usageError(output, error);
    const std::optional<ProgramOptions> options = programOptionsOf(*parsed, error);
    if (!options)
        return usageError(output, error);
    if (options->help) {
        output.out << cliHelp();
        return output.out.flush() ? ExitSuccess : ExitHardwareFailure;
    }
    if (options->version) {
        output.out << CliName << " " << KLD_VERSION << "\n";
        return output.out.flush() ? ExitSuccess : ExitHardwareFailure;
    }
    const std::optional<BusSettings> settings = busSettings(*parsed, {}, error);
    if (!settings)
        return usageError(output, error);
    ParsedArguments words;
    words.plain = parsed->plain;
    for (const auto &option : parsed->options)
        if (std::find_if(commandOptions().begin(), commandOptions().end(),
                         [&](const OptionSpec &o) { return o.name == option.first; })
            != commandOptions().end())
            words.options.push_back(option);
    const std::optional<PreparedCommand> command = prepareCommand(words, false, error);
    if (!command) {
        tell(output, error);
        return ExitBadInput;
    }

    if (!command->row->needsPort && !options->record.empty())
        return usageError(output, std::string(command->row->name)
                                      + " writes to no port and records nothing; --record is for commands that write");

    CliSession session(bus, options->base, output, in, interrupted);
    session.apply(*settings);
    Outcome outcome;
    if (command->row->needsPort)
        outcome = openHardware(*options, session);
    VcdRecorder recorder;
    const bool recording = outcome.status == ExitSuccess && !options->record.empty();
    if (recording) {
        outcome = startRecording(*options, session, recorder, output);
        if (outcome.status != ExitSuccess) {
            tell(output, outcome.message);
            return outcome.status;
        }
    }
    if (outcome.status == ExitSuccess) {
        outcome = command->run(session);
        session.out().flush();
        if (outcome.status == ExitSuccess && session.lost())
            outcome = {ExitHardwareFailure, lostPortText(*session.lost())};
        if (outcome.status == ExitSuccess && session.interrupted())
            outcome = {ExitInterrupted, "interrupted"};
        // A bus that serves on tells of chips that did not answer: the run carries on to its end,
        // as the window does, and its status says the writes did not all arrive.
        const CliSession::Notices notices = session.notices();
        if (!notices.told.empty()) {
            tell(output, portNoticesText(notices.told, ActionWords::commandLine()));
            if (notices.failed && outcome.status == ExitSuccess)
                outcome.status = ExitHardwareFailure;
        }
    }
    if (recording) {
        const Outcome saved = finishRecording(session, recorder);
        if (saved.status != ExitSuccess) {
            tell(output, outcome.message);
            outcome = {outcome.status == ExitSuccess ? saved.status : outcome.status, saved.message};
        }
    }
    tell(output, outcome.message);
    if (!output.out.flush()) {
        tell(output, "the results could not be written to standard output");
        return outcome.status == ExitSuccess ? ExitHardwareFailure : outcome.status;
    }
    return outcome.status;
}
