// Starting and sizing the trace buffer.
#include "virtual/logic_trace.h"

// Empties the trace and sets its start time; setCapacity() clears the buffer first, so that
// start() allocates it anew at the new size.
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
    m_capacity = capacity ? capacity : 1;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    start(m_startNs);
}
