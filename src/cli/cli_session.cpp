// The command line's bus settings, the virtual chips that follow them, and the reasons a run stops early.
#include "cli/cli_session.h"

#include "core/capture/vcd_recorder.h"
#include "core/ports/port_fault.h"
#include "words/port_words.h"

#include <cstring>
#include <sys/stat.h>

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

CliSession::CliSession(Bus &bus, int32_t base, CliOutput output, int input, StopRequest stop)
    : m_bus(bus), m_base(base), m_output(output), m_input(input), m_stop(stop), m_link(m_board, bus.access())
{
    loadBusDefaults(m_bus.state());
    m_bus.state().PortAddress = int16_t(base);
    m_bus.stopWritesOnceSet(m_stop.flag);
    apply(m_settings);
}

CliSession::~CliSession()
{
    m_bus.stopWritesOnceSet(nullptr);
    if (m_listener)
        m_bus.chooser().removeFailureListener(m_listener);
}

int CliSession::takeInput(const std::string &by)
{
    if (!m_inputTakenBy.empty())
        return -1;
    m_inputTakenBy = by;
    return m_input;
}

void CliSession::apply(const BusSettings &settings)
{
    m_settings = settings;
    BusState &state = m_bus.state();
    state.SpiSelected = settings.spi;
    state.SpiDriverCount = int16_t(settings.drivers);
    state.I2cDriverCount = int16_t(settings.drivers);
    // As the Virtual Bench follows the panel's count.
    m_board.setChainLength(settings.drivers);
    m_board.setBusSize(settings.drivers);
}

void CliSession::setRecording(VcdRecorder *recorder, std::optional<FileIdentity> file, bool toStandardOutput,
                              std::optional<FileIdentity> setup)
{
    m_recorder = recorder;
    m_recordingFile = file;
    m_setupFile = setup;
    m_recordsToStdout = toStandardOutput;
}

std::string CliSession::refusedAsInput(std::optional<FileIdentity> file, std::string_view what) const
{
    if (file && file == m_recordingFile)
        return std::string(what) + " is the file --record writes this run's recording to";
    if (file && file == m_setupFile)
        return std::string(what) + " is the PulseView setup --record writes beside this run's recording";
    return {};
}

void CliSession::watchPort()
{
    if (m_listener)
        return;
    m_watching = true;
    m_framesAtWatch = {m_board.chainLatches(), m_board.busWrites() + m_board.unansweredBusWrites()};
    m_listener = m_bus.chooser().addFailureListener([this](const PortChoice &choice) {
        if (choice.base == m_base && choice.fault.failed() && !m_lost)
            m_lost = choice.fault;
    });
}

std::optional<PortFault> CliSession::lost() const
{
    if (m_lost || !m_watching)
        return m_lost;
    // One bus of several failing stops the run only once it put writes of that bus's chip type on
    // the wires: a command that writes nothing (blink) or only the other type is served on.
    for (const PortFault &notice : m_bus.chooser().notices(m_base))
        if (notice.failed() && wroteTo(notice.chipBus))
            return notice;
    return std::nullopt;
}

bool CliSession::wroteTo(ChipBus bus) const
{
    return bus == ChipBus::Spi ? m_board.chainLatches() > m_framesAtWatch.first
                               : m_board.busWrites() + m_board.unansweredBusWrites() > m_framesAtWatch.second;
}

CliSession::Notices CliSession::notices() const
{
    Notices result;
    if (!m_watching)
        return result;
    for (const PortFault &notice : m_bus.chooser().notices(m_base)) {
        switch (notice.problem) {
        case PortProblem::ChipNoAnswer:
        case PortProblem::ChipAddressBound:
        case PortProblem::FramesNotSent:
            result.told.push_back(notice);
            result.failed = true;
            break;
        case PortProblem::NoSpiBusChosen: // the writes reached no hardware, as on a port that failed
        case PortProblem::NoI2cBusChosen:
            // Where the run put frames of that chip type on the wires, whatever the settings said
            // (the demonstration pattern writes both types; blink writes none).
            if (wroteTo(notice.problem == PortProblem::NoSpiBusChosen ? ChipBus::Spi : ChipBus::I2c)) {
                result.told.push_back(notice);
                result.failed = true;
            }
            break;
        default: // the BLINK line's source is told by the blink command itself
            break;
        }
    }
    return result;
}

std::optional<Outcome> CliSession::stopReason()
{
    if (interrupted())
        return Outcome{ExitInterrupted, "interrupted"};
    if (const std::optional<PortFault> stopped = lost())
        return Outcome{ExitHardwareFailure, lostPortText(*stopped)};
    if (m_recorder && m_recorder->hasFailed())
        return Outcome{ExitHardwareFailure, std::string(RecordingCannotGoOn)};
    return outputFailure();
}

std::optional<Outcome> CliSession::outputFailure()
{
    if (!m_output.out.flush()) {
        const auto *buffer = dynamic_cast<const DescriptorOutput *>(m_output.out.rdbuf());
        const int error = buffer ? buffer->error() : 0;
        if (error == EINTR && interrupted())
            return Outcome{ExitInterrupted, "interrupted"};
        return Outcome{ExitHardwareFailure, outputFailureText(m_output.out)};
    }
    return std::nullopt;
}

std::string outputFailureText(const std::ostream &out, std::string_view what)
{
    const auto *buffer = dynamic_cast<const DescriptorOutput *>(out.rdbuf());
    const int error = buffer ? buffer->error() : 0;
    return std::string(what) + " could not be written to standard output"
           + (error ? " (" + errorWords(error) + ")" : "");
}

std::string lostPortText(const PortFault &fault)
{
    return portFaultText(fault, ActionWords::commandLine()) + " Stopped; the writes after the loss reached only "
           + "the virtual chips.";
}
