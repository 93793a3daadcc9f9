// The recording backend and its factory.
#include "support/recording_port.h"

#include <cerrno>

namespace
{

// Stands in for a port by logging what it is told into a RecordingPorts that the test owns and
// that must outlive both classes. The factory's probe() logs the base, then refuses or hands out a
// port on that same object, so one log covers every port opened from it. Losing the port is
// remembered per instance, so a newly opened one starts healthy.
class RecordingPort final : public PortBackend
{
public:
    explicit RecordingPort(RecordingPorts &ports) : m_ports(ports) {}
    void writeData(uint8_t value) override
    {
        // A count of 2 lets two writes into the log and loses the port on the third; a negative
        // count never runs out.
        if (m_ports.writesFail || m_ports.writesBeforeLoss == 0) {
            m_lost = true;
            return;
        }
        m_ports.log.push_back(value);
        if (m_ports.writesBeforeLoss > 0)
            --m_ports.writesBeforeLoss;
    }
    bool readBlink() override
    {
        ++m_ports.blinkReads;
        return m_ports.blink;
    }
    // Burst marks share the log with the written values, so a test sees which writes fell inside a
    // burst.
    void beginBurst(int depth) override { m_ports.log.push_back(RecordingPorts::begin(depth)); }
    void endBurst(int depth) override { m_ports.log.push_back(RecordingPorts::end(depth)); }
    bool healthy() const override { return !m_lost; }
    // The answer is the same whether or not the port is lost; healthy() tells which.
    PortFault failure() const override
    {
        PortFault fault =
            portFault(PortFailure::Lost, PortProblem::DeviceLost, PortRemedy::Reconnect, 0, "recording port");
        fault.detail = "unplugged";
        return fault;
    }
    std::string describe() const override { return "recording port"; }

private:
    RecordingPorts &m_ports;
    bool m_lost = false;
};

class RecordingFactory final : public PortBackendFactory
{
public:
    explicit RecordingFactory(RecordingPorts &ports) : m_ports(ports) {}
    std::string id() const override { return "recording"; }
    std::string name() const override { return "Recording test port"; }
    PortProbe probe(int32_t base) override
    {
        m_ports.probed.push_back(base);
        // With refusalsLeft at 2, two probes fail and the third opens; refused ones are in probed
        // but not in opened.
        if (m_ports.refusalsLeft > 0) {
            --m_ports.refusalsLeft;
            return PortProbe::failed(
                portFault(m_ports.refusal, PortProblem::DeviceBusy, PortRemedy::FreeDevice, base, "recording port"));
        }
        ++m_ports.opened;
        return PortProbe::served(std::make_unique<RecordingPort>(m_ports));
    }
    std::vector<PortCandidate> candidates(int32_t) const override { return {{"rec0", "Recording port", "test", {}}}; }
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override
    {
        return device == "rec0" && settings.empty() ? PortFault{} : choiceOutOfShape("device", base);
    }
    // Device and settings are ignored here, so opening a chosen device uses up refusals and counts
    // just as a probe does.
    PortProbe open(const std::string &, const std::string &, int32_t base) override { return probe(base); }

private:
    RecordingPorts &m_ports;
};

} // namespace

std::unique_ptr<PortBackendFactory> recordingBackend(RecordingPorts &ports)
{
    return std::make_unique<RecordingFactory>(ports);
}
