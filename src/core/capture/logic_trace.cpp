// Starting and sizing the trace buffer.
#include "core/capture/logic_trace.h"

void LogicTrace::start(int64_t startNs)
{
    if (m_buffer.size() != m_capacity)
        m_buffer.assign(m_capacity, TraceSample{});
    m_next = 0;
    m_size = 0;
    m_dropped = 0;
    m_startNs = startNs;
}

void LogicTrace::setCapacity(size_t capacity)
{
    capacity = capacity ? capacity : 1;
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    const bool started = !m_buffer.empty();
    m_buffer = {};
    m_next = m_size = 0;
    m_dropped = 0;
    if (started)
        start(m_startNs);
}
