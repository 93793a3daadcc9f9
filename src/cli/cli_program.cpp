// The command-line program: options first, then the hardware, then the command, each failure told plainly.
#include "cli/cli_program.h"

#include "cli/commands.h"
#include "cli/hardware_choice.h"
#include "cli/hardware_hints.h"
#include "cli/message_text.h"
#include "cli/numbers.h"
#include "cli/script_runner.h"
#include "core/capture/pulseview_setup.h"
#include "core/capture/vcd_recorder.h"
#include "core/files/file_kind.h"
#include "core/ports/simulated/backend.h"
#include "words/port_words.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef KLD_VERSION
// Takes one command from its arguments to an exit status. runCli parses and checks the options,
// prepares the command, and only then opens the hardware, starts the recorder and runs the
// command, so that a mistake found in the words stops it before the port is chosen. The helpers
// report through an Outcome, empty when all went well, whose message runCli prints and whose
// status it returns. The CliSession is shared by these steps and holds the settings, the board and
// what is known of the recording's files.
#define KLD_VERSION "unknown"
#endif

namespace
{
// What the program's own options say; the bus settings are read separately (busSettings).
struct ProgramOptions {
    bool help = false;
    bool version = false;
    int32_t base = Lpt1Address;
    // Unset means that the saved choice is looked up, which openHardware does not do once any
    // hardware is named.
    std::optional<std::string> hardware; // --hardware, or "simulated" for --simulate
    // Empty for no recording, "-" for standard output.
    std::string record;
    bool force = false;
    std::string colour = "auto";
};

// The list also holds bus settings and the command's own options, so a name not handled here is
// passed over; parseArguments has already refused the unknown ones. A repeated option takes its
// last value, except that two different hardware names are an error.
std::optional<ProgramOptions> programOptionsOf(const ParsedArguments &parsed, std::string &error)
{
    ProgramOptions options;
    for (const auto &[name, value] : parsed.options) {
        if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        } else if (name == "port") {
            // Compared in lower case, so LPT2 is taken as lpt2, while the error quotes the value
            // as typed. The lambda takes unsigned char because tolower is undefined for negative
            // values other than EOF.
            std::string lower = value;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (lower != "lpt1" && lower != "lpt2") {
                error = "--port takes lpt1 or lpt2, not " + quote(value);
                return std::nullopt;
            }
            options.base = lower == "lpt1" ? Lpt1Address : Lpt2Address;
        } else if (name == "hardware" || name == "simulate") {
            // Both spellings come down to one ID, so naming the same hardware twice passes and
            // only a real difference is refused.
            const std::string id = name == "simulate" ? std::string(SimulatedPort::Id) : value;
            if (options.hardware && *options.hardware != id) {
                error = "--hardware " + printable(*options.hardware) + " and --" + name
                        + (name == "simulate" ? "" : " " + printable(value)) + " name different hardware";
                return std::nullopt;
            }
            options.hardware = id;
        } else if (name == "record") {
            // An empty name would otherwise read as no recording at all, and the command would run
            // unrecorded without a word.
            if (value.empty()) {
                error = "--record needs a file name (or - for standard output)";
                return std::nullopt;
            }
            options.record = value;
        } else if (name == "force") {
            options.force = true;
        } else if (name == "color") {
            if (value != "auto" && value != "always" && value != "never") {
                error = "--color takes auto, always or never, not " + quote(value);
                return std::nullopt;
            }
            options.colour = value;
        }
    }
    return options;
}

std::string portName(int32_t base) { return base == Lpt2Address ? "LPT2" : "LPT1"; }

// Writes the message to stderr after the program's name; nothing in it can steer the terminal.
void tell(CliOutput &output, const std::string &message)
{
    // Lets callers pass on any outcome's message without first asking whether there is one.
    if (message.empty())
        return;
    output.err << CliName << ": " << safeMessage(message) << "\n";
    output.err.flush();
}

// A mistake in the options; a command's own mistakes come with its forms instead.
int usageError(CliOutput &output, const std::string &message)
{
    tell(output, message + "\nTry '" + std::string(CliName) + " --help' for more information.");
    return ExitBadInput;
}

// Prints `text` as a command's results: status 1 when standard output does not take it.
int printed(CliOutput &output, const std::string &text)
{
    // The stream may hold the text back, so a failed write, as on a full disk, may show only at
    // the flush; the status waits for it.
    output.out << text;
    if (output.out.flush())
        return ExitSuccess;
    tell(output, outputFailureText(output.out));
    return ExitHardwareFailure;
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
        // Asked before select, so a refused selection is never handed to the chooser. The user
        // typed this ID, hence the bad input status; the same refusal of a saved choice below
        // counts as a hardware failure.
        if (const PortFault refused = chooser.refusal(options.base, selection); refused.failed())
            return {ExitBadInput,
                    portFaultText(refused, words) + refusalHint(refused, selection, chooser, options.base)};
    } else {
        const SavedChoices::Read saved = savedHardware(chooser, options.base);
        // The advice to name the hardware is added only where the file itself is unusable; other
        // problems are told by their own text alone.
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
    // Read back after select to learn what really serves the address, since an accepted selection
    // can still end in a fault.
    const PortChoice *choice = chooser.choice(options.base);
    const bool simulatedAsked = selection.factoryId == SimulatedPort::Id;
    // Four cases stop the run: no choice at all, a fault, a notice that already reports a failure,
    // and a port that is not real though nobody asked for the simulated one. The last keeps a
    // fallback from passing for written hardware.
    if (!choice || choice->fault.failed() || choice->notice.failed() || (!choice->real() && !simulatedAsked)) {
        // A failed notice is told before a fault, and a missing choice gives an empty fault. Since
        // one arm is a temporary, the expression yields a copy, which the reference keeps alive to
        // the end of the block.
        const PortFault &fault = choice && choice->notice.failed() ? choice->notice
                                 : choice                          ? choice->fault
                                                                   : PortFault{};
        // An empty text means that no fault explains the failure, so a general sentence naming the
        // port stands in for it.
        const std::string reason = portFaultText(fault, words);
        return {ExitHardwareFailure, (reason.empty() ? "no hardware serves " + portName(options.base) + "." : reason)
                                         + (selection.automatic() ? std::string(NoHardwareHint) : "")};
    }
    // Reached only with a port that serves, so the session does not watch one that was turned
    // down.
    session.watchPort();
    return {};
}

// What is at the --record target, checked before anything else: a regular file only with
// --force, never a directory, a device or a pipe (the recording is a regular file, or "-"); the
// PulseView setup beside it is the user's file too.
Outcome checkRecordTarget(const ProgramOptions &options)
{
    if (options.record.empty() || options.record == "-")
        return {};
    struct stat there = {};
    // stat follows links, so a link is judged by what it points to. A path that is not there
    // passes: the file is yet to be made, and a missing directory is left for the opening of the
    // recording to report.
    if (::stat(options.record.c_str(), &there) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return {ExitBadInput, "--record: " + printablePath(options.record) + ": " + std::strerror(errno)};
    } else if (S_ISDIR(there.st_mode)) {
        return {ExitBadInput, "--record: " + printablePath(options.record)
                                  + " is a directory; name a file in it, or give - for standard output"};
    } else if (!S_ISREG(there.st_mode)) {
        return {ExitBadInput, "--record: " + printablePath(options.record) + ": " + notRegularFileReason(there.st_mode)
                                  + "; a recording is written to a regular file, or to standard output with -"};
    }
    // lstat does not follow links, so even a link that points nowhere counts as existing and needs
    // --force. The setup file is checked as well: with the recording absent but its setup present,
    // the run is still refused. An empty setup path is skipped.
    for (const std::string &path : {options.record, pulseViewSetupPath(options.record)})
        if (!options.force && !path.empty() && ::lstat(path.c_str(), &there) == 0)
            return {ExitBadInput, printablePath(path) + " already exists; give --force to replace it."};
    return {};
}

// Opens the recorder, joins it to the board and tells the session about it. The session must hear
// last, when the recorder is open and the files have their final identities.
Outcome startRecording(const ProgramOptions &options, CliSession &session, VcdRecorder &recorder, CliOutput &output)
{
    std::string error;
    if (options.record == "-") {
        // No file name is at fault here, so a failure counts against the hardware, while a file
        // that cannot be opened below counts as bad input.
        if (!recorder.openStream(STDOUT_FILENO, "standard output", session.board().lineMasks(), &error))
            return {ExitHardwareFailure, "could not start recording: " + error + "."};
        session.board().startRecording(recorder);
        session.setRecording(&recorder, std::nullopt, true);
        return {};
    }
    std::string setupProblem;
    if (!session.board().startRecording(recorder, options.record, &error, options.force, &setupProblem))
        return {ExitBadInput, "could not start recording: " + printablePath(error) + "."};
    // A problem with the PulseView setup is only a warning; the recording itself has started and
    // stays in use.
    if (!setupProblem.empty())
        tell(output, setupProblem + "; the recording goes on.");
    // The identities are taken again because the files may have been absent or different when
    // runCli first asked.
    session.setRecording(&recorder, fileIdentity(options.record), false,
                         fileIdentity(pulseViewSetupPath(options.record)));
    return {};
}

Outcome finishRecording(CliSession &session, VcdRecorder &recorder)
{
    // The board lets go of the recorder first, so that no further write reaches it while it is
    // being finished.
    session.board().stopRecording();
    std::string error;
    if (recorder.finish(&error))
        return {};
    return {ExitHardwareFailure, "the recording stopped: " + printablePath(error) + ". The file holds the first "
                                     + std::to_string(recorder.savedWrites()) + " writes in full."};
}

} // namespace

// The list is static because the returned span only points into it; a local vector would leave the
// caller with dangling elements.
std::span<const OptionSpec> globalOptions()
{
    static const std::vector<OptionSpec> list{
        {"help", false},  {"version", false}, {"port", true}, {"hardware", true}, {"simulate", false},
        {"record", true}, {"force", false},   {"spi", false}, {"i2c", false},     {"drivers", true},
        {"driver", true}, {"global", false},  {"color", true}};
    return list;
}

std::span<const OptionSpec> programOptions()
{
    // Built once, on the first call, by joining the program's options with the commands' own. It
    // is static for the same reason as the list above.
    static const std::vector<OptionSpec> all = [] {
        std::vector<OptionSpec> list(globalOptions().begin(), globalOptions().end());
        const std::span<const OptionSpec> own = commandOptions();
        list.insert(list.end(), own.begin(), own.end());
        return list;
    }();
    return all;
}

// Starts from the settings passed in and changes only what the options name, so whatever they
// leave out is inherited. The caller's settings are a copy here and stay as they were when an
// error is returned.
std::optional<BusSettings> busSettings(const ParsedArguments &parsed, BusSettings settings, std::string &error)
{
    // Kept for the message alone, to tell whether this line changed the driver count.
    const BusSettings before = settings;
    bool spi = false, i2c = false, driverGiven = false;
    for (const auto &[name, value] : parsed.options) {
        if (name == "spi" || name == "i2c") {
            (name == "spi" ? spi : i2c) = true;
            settings.spi = name == "spi";
            settings.typeGiven = true;
        } else if (name == "drivers" || name == "driver") {
            const std::optional<long long> n = wholeNumber(value, 1, 16);
            if (!n) {
                error = "--" + name + " takes 1 to 16, not " + quote(value);
                return std::nullopt;
            }
            (name == "drivers" ? settings.drivers : settings.driver) = int(*n);
            driverGiven |= name == "driver";
            // Only ever turned on here, so a count given in the inherited settings still counts as
            // given.
            settings.driversGiven |= name == "drivers";
        } else if (name == "global") {
            settings.global = true;
        }
    }
    if (spi && i2c) {
        error = "--spi and --i2c contradict each other";
        return std::nullopt;
    }
    // One rule wherever the two come from: a driver beyond the count is refused, never brought down.
    if (settings.driver > settings.drivers) {
        // With driver 3 of 4 inherited, a line giving only --drivers 2 gets: "--driver 3 (the
        // program's) is beyond the 2 drivers this line gives: give --drivers 3 or more, or a
        // --driver of its own".
        error = "--driver " + std::to_string(settings.driver) + (driverGiven ? "" : " (the program's)")
                + " is beyond the " + std::to_string(settings.drivers) + " driver" + (settings.drivers == 1 ? "" : "s")
                + (settings.drivers != before.drivers && !driverGiven ? " this line gives" : "") + ": give --drivers "
                + std::to_string(settings.driver) + " or more" + (driverGiven ? "" : ", or a --driver of its own");
        return std::nullopt;
    }
    return settings;
}

// Only the command list is generated. The options, defaults and exit statuses are written out by
// hand, so a change to any of them has to be repeated in this text.
std::string cliHelp()
{
    // Within 80 columns, as a terminal shows it.
    return "Usage: " + std::string(CliName) + " [OPTIONS] COMMAND [ARGUMENTS]\n"
           + "Writes the registers of KLD7140 (SPI) and KLD7141 (I2C) LED drivers from a shell\n"
             "or a script, through the bench's hardware, and shows what the virtual chips\n"
             "hold.\n\n"
             "Hardware:\n"
             "  --port lpt1|lpt2   the port address and the hardware saved for it with the\n"
             "                     window's Hardware… button (default lpt1; the automatic\n"
             "                     choice where none is saved; a saved choice that cannot be\n"
             "                     read stops the program, status 1)\n"
             "  --hardware ID      other hardware, as `list` prints it (automatic, simulated,\n"
             "                     ppdev:/dev/parport0, ...); the saved choices are not read;\n"
             "                     quote an ID with settings: the shell ends a command at ;\n"
             "  --simulate         the simulated port (--hardware simulated)\n"
             "  --record FILE|-    record every port write to a VCD file (sigrok, GTKWave),\n"
             "                     or to standard output\n"
             "  --force            replace the recording's file if it exists\n"
             "Bus settings (also at the start of a script line, for that line):\n"
             "  --spi | --i2c      KLD7140 chips on the SPI lines (default), or KLD7141 chips\n"
             "                     on the I2C lines\n"
             "  --drivers N        the number of chips, 1 to 16 (default 1)\n"
             "  --driver D         the chip written to, 1 to N (default 1)\n"
             "  --global           write every chip at once\n"
             "Commands (help COMMAND, or COMMAND --help, tells one command's forms):\n"
           + commandsHelp()
           + "Numbers are decimal, or hex after 0x, or binary after 0b; write takes the\n"
             "panel's forms (20, 0x20, 00100000, 0b100000). Other options: --help, --version,\n"
             "--color=auto|always|never (lit dots in red; auto: on a terminal, unless\n"
             "NO_COLOR is set). Options take their value after = or a space; -- ends them.\n"
             "Exit status: 0 done; 1 the hardware could not serve or stopped, the recording\n"
             "failed, or standard output took no more; 2 bad usage or input (nothing written,\n"
             "but by the lines before it of a script that comes through a pipe); 130, 143,\n"
             "129 interrupted by INT (Ctrl-C), TERM or HUP, after the register write under\n"
             "way.\n"
             "See kld-testbench-cli(1) for the details.\n";
}

int runCli(std::span<const std::string> args, Bus &bus, CliOutput output, int input, StopRequest stop)
{
    std::string error;
    const std::optional<ParsedArguments> parsed = parseArguments(args, programOptions(), error);
    if (!parsed)
        return usageError(output, error);
    const std::optional<ProgramOptions> options = programOptionsOf(*parsed, error);
    if (!options)
        return usageError(output, error);
    // Answered before the bus settings are checked, so --help works beside a --driver out of
    // range, though not beside an unknown option. A first word that is no command gives the whole
    // help.
    if (options->help) {
        // COMMAND --help: that command alone.
        const CommandRow *row = parsed->plain.empty() ? nullptr : commandRow(parsed->plain.front());
        return printed(output, row ? commandHelp(*row) : cliHelp());
    }
    if (options->version)
        return printed(output, std::string(CliName) + " " + KLD_VERSION + "\n");
    // Starts from the defaults, as nothing comes before the command line.
    const std::optional<BusSettings> settings = busSettings(*parsed, {}, error);
    if (!settings)
        return usageError(output, error);
    ParsedArguments words;
    words.plain = parsed->plain;
    // Hands on only the options that belong to commands, in the order given; the program's own
    // have been dealt with above.
    for (const auto &option : parsed->options)
        if (std::find_if(commandOptions().begin(), commandOptions().end(),
                         [&](const OptionSpec &o) { return o.name == option.first; })
            != commandOptions().end())
            words.options.push_back(option);
    // An unknown command leaves the row null and passes here; prepareCommand is the one to refuse
    // it.
    if (const CommandRow *row = words.plain.empty() ? nullptr : commandRow(words.plain.front());
        row && !row->needsPort && !options->record.empty())
        return usageError(output, std::string(row->name)
                                      + " writes to no port and records nothing; --record is for commands that write");
    if (const Outcome target = checkRecordTarget(*options); target.status != ExitSuccess) {
        tell(output, target.message);
        return target.status;
    }

    // With auto, the caller's setting stands. This is settled before the session is given the
    // output.
    if (options->colour != "auto")
        output.colour = options->colour == "always";
    CliSession session(bus, options->base, output, input, stop);
    session.apply(*settings);
    // The file to be replaced is no command's input: the check below reads every file first.
    const bool toFile = !options->record.empty() && options->record != "-";
    // No recorder is open yet, so null is passed; the identities alone let the session recognise
    // the files that --force would replace.
    session.setRecording(nullptr, toFile ? fileIdentity(options->record) : std::nullopt, options->record == "-",
                         toFile ? fileIdentity(pulseViewSetupPath(options->record)) : std::nullopt);
    Outcome refusal;
    // Comes before the hardware is opened and the recording started, so a refused command neither
    // touches the port nor replaces the user's file.
    const std::optional<PreparedCommand> command = prepareCommand(words, false, session, refusal);
    if (!command) {
        tell(output, refusal.message);
        return refusal.status;
    }
    // Begins as success, so a command that needs no port goes straight on to run.
    Outcome outcome;
    if (command->row->needsPort)
        outcome = openHardware(*options, session);
    VcdRecorder recorder;
    // Settled once, before the command can change the outcome; the end of the run relies on it to
    // know that there is a recorder to finish. If the hardware failed it is false, and an existing
    // file is left untouched.
    const bool recording = outcome.status == ExitSuccess && !options->record.empty();
    if (recording) {
        outcome = startRecording(*options, session, recorder, output);
        if (outcome.status != ExitSuccess) {
            // Returns without finishRecording, since no recording was started.
            tell(output, outcome.message);
            return outcome.status;
        }
    }
    if (outcome.status == ExitSuccess) {
        outcome = command->run(session);
        // A command can report success though the session was stopped meanwhile. Its own failure
        // comes first, so the reason for the stop is asked for only after a success.
        if (outcome.status == ExitSuccess)
            if (const std::optional<Outcome> stopped = session.stopReason())
                outcome = *stopped;
        // A bus that serves on tells of chips that did not answer: the run carries on to its end,
        // as the window does, and its status says the writes did not all arrive.
        const CliSession::Notices notices = session.notices();
        // Told even when the command failed, but only a success is turned into a failure, so an
        // earlier status is kept.
        if (!notices.told.empty()) {
            tell(output, portNoticesText(notices.told, ActionWords::commandLine()));
            if (notices.failed && outcome.status == ExitSuccess)
                outcome.status = ExitHardwareFailure;
        }
    }
    // Done whether the command succeeded or failed, as what was recorded up to a failure still has
    // to be closed.
    if (recording) {
        const Outcome saved = finishRecording(session, recorder);
        if (saved.status != ExitSuccess) {
            if (outcome.message != RecordingCannotGoOn) // the recorder's words say it all
                tell(output, outcome.message);
            // The command's failing status outranks the recorder's: a 2 stays 2, while a success
            // becomes 1. The message is the recorder's either way, which is why the command's own
            // was printed just before.
            outcome = {outcome.status == ExitSuccess ? saved.status : outcome.status, saved.message};
        }
    }
    // Asked last and only after a success, so that lost output never hides an earlier failure.
    if (outcome.status == ExitSuccess)
        if (const std::optional<Outcome> failed = session.outputFailure())
            outcome = *failed;
    tell(output, outcome.message);
    return outcome.status;
}
