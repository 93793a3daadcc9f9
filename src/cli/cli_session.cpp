// The command line's bus settings and the virtual chips that follow them.
#include "cli/cli_session.h"

CliSession::CliSession(Bus &bus, int32_t base, CliOutput output, std::istream &input,
                       const std::atomic<bool> *interrupted)
    : m_bus(bus), m_base(base), m_output(output), m_input(input), m_interrupted(interrupted),
      m_link(m_board, bus.access())
{
    loadBusDefaults(m_bus.state());
    m_bus.state().PortAddress = int16_t(base);
    apply(m_settings);
}

CliSession::~CliSession()
{
    if (m_listener)
        m_bus.chooser().removeFailureListener(m_listener);
}

void CliSession::apply(const BusSettings &settings)
{
    m_settings = settings;
    (settings.spi ? m_wroteSpi : m_wroteI2c) = true;
    BusState &state = m_bus.state();
    state.SpiSelected = settings.spi;
    state.SpiDriverCount = int16_t(settings.drivers);
    state.I2cDriverCount = int16_t(settings.drivers);
    // As the Virtual Bench follows the panel's count.
    m_board.setChainLength(settings.drivers);
    m_board.setBusSize(settings.drivers);
}

void CliSession::watchPort()
{
    if (m_listener)
        return;
    m_watching = true;
    m_wroteSpi = m_settings.spi;
    m_wroteI2c = !m_settings.spi;
    m_listener = m_bus.chooser().addFailureListener([this](const PortChoice &choice) {
        if (choice.base == m_base && choice.fault.failed() && !m_lost)
            m_lost = choice.fault;
    });
}

std::optional<PortFault> CliSession::lost() const
{
    if (m_lost || !m_watching)
        return m_lost;
    for (const PortFault &notice : m_bus.chooser().notices(m_base))
        if (notice.failed()
            && ((notice.chipBus == ChipBus::Spi && m_wroteSpi) || (notice.chipBus == ChipBus::I2c && m_wroteI2c)))
            return notice;
    return std::nullopt;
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
        case PortProblem::NoSpiBusChosen:
            if (m_wroteSpi)
                result.told.push_back(notice);
            break;
        case PortProblem::NoI2cBusChosen:
            if (m_wroteI2c)
                result.told.push_back(notice);
            break;
        default: // the BLINK line's source is told by the blink command itself
            break;
        }
    }
    return result;
}
