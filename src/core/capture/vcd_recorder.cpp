// Draining the trace into an open VCD file.
#include "core/capture/vcd_recorder.h"

#include <cerrno>
#include <cstring>

bool VcdRecorder::open(const std::string &path, const LogicTrace &trace, const LineMasks &masks, bool blinkHigh,
                       std::string *error)
{
    m_path = path;
    m_consumed = m_lost = 0;
    m_buffer.resize(BufferBytes);
    m_file = std::make_unique<std::ofstream>();
    m_file->rdbuf()->pubsetbuf(m_buffer.data(), std::streamsize(m_buffer.size()));
    errno = 0;
    m_file->open(path, std::ios::binary | std::ios::trunc);
    if (!*m_file)
        return fail(error);
    m_vcd = std::make_unique<VcdStream>(*m_file, trace.startNs(), masks);
    m_vcd->header(blinkHigh);
    m_file->flush();
    return *m_file ? true : fail(error);
}

bool VcdRecorder::drain(const LogicTrace &trace, std::string *error)
{
    if (!m_file)
        return false;
    const uint64_t total = trace.size() + trace.dropped();
    if (total < m_consumed) // the trace was restarted under us; nothing of ours is in it
        m_consumed = total;
    const uint64_t fresh = total - m_consumed;
    const uint64_t lost = fresh > trace.size() ? fresh - trace.size() : 0;
    if (lost) {
        m_vcd->comment(std::to_string(lost) + " writes lost: the recording buffer overflowed before they were saved");
        m_lost += lost;
    }
    for (size_t i = trace.size() - size_t(fresh - lost); i < trace.size(); ++i)
        m_vcd->sample(trace.at(i));
    m_consumed = total;
    errno = 0;
    m_file->flush();
    return *m_file ? true : fail(error);
}

bool VcdRecorder::close(const LogicTrace &trace, std::string *error)
{
    if (!m_file)
        return false;
    if (!drain(trace, error))
        return false;
    m_vcd->end();
    errno = 0;
    m_file->close();
    if (!*m_file)
        return fail(error);
    m_vcd.reset();
    m_file.reset();
    m_buffer = {};
    return true;
}

bool VcdRecorder::fail(std::string *error)
{
    if (error)
        *error = m_path + ": " + (errno ? std::strerror(errno) : "write failed");
    m_vcd.reset();
    m_file.reset(); // closes what reached the disk; nothing is removed
    m_buffer = {};
    return false;
}
