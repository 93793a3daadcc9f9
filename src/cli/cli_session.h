// What one run of the command-line program works with: the bus, the virtual chips it feeds, the settings, the input and output.
#pragma once

#include "cli/descriptor_io.h"
#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The panel's chain settings: chip type, driver count, the driver written to and global writes.
struct BusSettings {
    bool spi = true; // KLD7140 chips on the SPI lines, else KLD7141 chips on the I2C lines
    int drivers = 1; // 1..16
    int driver = 1; // 1..drivers
    bool global = false; // every driver at once
    // Said on the command line rather than left at the default: the replay takes the chip type and
    // the chip count from the capture where they are not.
    bool typeGiven = false;
    bool driversGiven = false;
    bool operator==(const BusSettings &) const = default;
};

// Where results and messages go, and whether results may be coloured (a terminal).
struct CliOutput {
    std::ostream &out;
    std::ostream &err;
    bool colour = false;
};

// The program's exit statuses.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitHardwareFailure = 1, // the hardware (or a file being written, or standard output) could not serve
    ExitBadInput = 2, // a usage or input error
    ExitInterrupted = 130, // stopped by Ctrl-C (128 + SIGINT), as shells report it
};

struct Outcome {
    int status = ExitSuccess;
    std::string message; // for stderr
};

// A file as the kernel knows it, whatever path names it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};
// The identity of the file at `path`, or of the open `fd`; none when there is none.
std::optional<FileIdentity> fileIdentity(const std::string &path);
std::optional<FileIdentity> fileIdentity(int fd);

class VcdRecorder;

// The stop reason of a recording that failed, whose recorder tells why.
inline constexpr std::string_view RecordingCannotGoOn = "stopped: the recording cannot go on";

class CliSession
{
public:
    // Writes go to the port at `base` on `bus`; the virtual chips see every write from now on.
    // `input` is standard input, for `run -` and `upload -`. From the moment `stop` is requested,
    // no register write starts.
    CliSession(Bus &bus, int32_t base, CliOutput output, int input = -1, StopRequest stop = {});
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    Bus &bus() { return m_bus; }
    VirtualBoard &board() { return m_board; }
    std::ostream &out() { return m_output.out; }
    std::ostream &err() { return m_output.err; }
    bool colour() const { return m_output.colour; }
    int32_t base() const { return m_base; }
    const StopRequest &stop() const { return m_stop; }

    // Standard input, for the one command that reads it in a run; -1 once it was taken (or there
    // is none), and `takenBy` says by what.
    int takeInput(const std::string &by);
    const std::string &inputTakenBy() const { return m_inputTakenBy; }

    // The bus settings from now on, and the virtual chips sized to match (chips keep what they hold).
    void apply(const BusSettings &settings);
    const BusSettings &settings() const { return m_settings; }

    // The recording this run writes: `file` its identity and `setup` that of the PulseView setup
    // beside it (none for standard output), so no command reads either as its input: both are
    // replaced as the recording starts.
    void setRecording(VcdRecorder *recorder, std::optional<FileIdentity> file, bool toStandardOutput,
                      std::optional<FileIdentity> setup = std::nullopt);
    bool recordsToStandardOutput() const { return m_recordsToStdout; }
    // Why the file `file` (`what`: "run: steps.txt", "the font file …") cannot be read in this run:
    // it is the recording or its setup. Empty when it may be read.
    std::string refusedAsInput(std::optional<FileIdentity> file, std::string_view what) const;
    std::string refusedAsInput(const std::string &path, std::string_view what) const
    {
        return refusedAsInput(fileIdentity(path), what);
    }

    // The font files read in this run, by path: each is read once, so what was checked is what
    // is uploaded.
    std::map<std::string, std::shared_ptr<const std::string>> &fonts() { return m_fonts; }

    // Watches the port for a loss: from now on a real port that stops serving is noted here.
    void watchPort();
    // Why the real port stopped serving, if it did; or why the bus of a chip type this run wrote
    // does not serve while the port's other bus does (the Linux buses).
    std::optional<PortFault> lost() const;
    // What the serving port told while it served and that concerns this run's writes: chips that
    // did not answer or that a kernel driver holds, frames it could not send, and a chip type
    // written to whose bus is "none" (`failed`: the writes did not all reach hardware). Empty while
    // nothing was told or the port is not watched.
    struct Notices {
        std::vector<PortFault> told;
        bool failed = false;
    };
    Notices notices() const;
    bool interrupted() const { return m_stop.requested(); }
    // Whether `sleep` waits: not where a script is run only for the writes it makes (a check).
    bool sleepsWait() const { return m_sleepsWait; }
    void setSleepsWait(bool wait) { m_sleepsWait = wait; }
    // The flag itself, for a wait that must end when it is set (null: nothing sets it).
    const std::atomic<bool> *interruptFlag() const { return m_stop.flag; }

    // Why the run must stop before its next write: a stop request (status 130), the port lost, the
    // recording failed or the results not taken by standard output (status 1). None while it may
    // go on. Flushes standard output to know.
    std::optional<Outcome> stopReason();
    // Standard output's part of it: status 1 when it did not take the results.
    std::optional<Outcome> outputFailure();

private:
    Bus &m_bus;
    int32_t m_base;
    CliOutput m_output;
    int m_input;
    std::string m_inputTakenBy;
    StopRequest m_stop;
    VirtualBoard m_board;
    VirtualBoardLink m_link;
    BusSettings m_settings;
    VcdRecorder *m_recorder = nullptr;
    std::optional<FileIdentity> m_recordingFile, m_setupFile;
    bool m_recordsToStdout = false;
    std::map<std::string, std::shared_ptr<const std::string>> m_fonts;
    std::optional<PortFault> m_lost;
    int m_listener = 0;
    bool m_watching = false;
    bool m_sleepsWait = true;
    std::pair<uint64_t, uint64_t> m_framesAtWatch; // the board's chain latches and bus writes then

    // Whether the run put writes of this chip type on the wires since the port was watched.
    bool wroteTo(ChipBus bus) const;
};

// What the user reads when the real port stopped serving while in use.
std::string lostPortText(const PortFault &fault);
// "the results could not be written to standard output (Broken pipe)": `what` that `out` did not
// take, with the reason its buffer kept where it keeps one.
std::string outputFailureText(const std::ostream &out, std::string_view what = "the results");
