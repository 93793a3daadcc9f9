// The recording backend and its factory.
#include "support/recording_port.h"

namespace
{

class RecordingPort final : public PortBackend
{
public:
    explicit RecordingPort(RecordingPorts &ports) : m_ports(ports) {}
    void writeData(uint8_t value) override
    {
        if (m_ports.writesFail || m_ports.writesBeforeLoss == 0) {
            m_lost = true;
            return;
        }
        m_ports.log.push_back(value);
        if (m_ports.writesBeforeLoss > 0)
            --m_ports.writesBeforeLoss;
    }
    uint16_t readStatusWord() override { return 0x0478; }
    void beginBurst() override { m_ports.log.push_back(RecordingPorts::BurstBegins); }
    void endBurst() override { m_ports.log.push_back(RecordingPorts::BurstEnds); }
    bool healthy() const override { return !m_lost; }
    std::string failureReason() const override { return "recording port: unplugged — plug it in again."; }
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
        if (m_ports.refusalsLeft > 0) {
            --m_ports.refusalsLeft;
            return PortProbe::failed(m_ports.refusal, "recording port: busy — close the other program.");
        }
        ++m_ports.opened;
        return PortProbe::served(std::make_unique<RecordingPort>(m_ports));
    }
    std::vector<PortCandidate> candidates() const override { return {{"rec0", "Recording port", "test", true}}; }
    PortProbe open(const std::string &, int32_t base) override { return probe(base); }

private:
    RecordingPorts &m_ports;
};

} // namespace

std::unique_ptr<PortBackendFactory> recordingBackend(RecordingPorts &ports)
{
    return std::make_unique<RecordingFactory>(ports);
}
