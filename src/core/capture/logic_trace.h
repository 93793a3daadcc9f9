// Time-stamped port writes (and BLINK levels) in a ring buffer of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TraceSample {
    int64_t timeNs = 0; // monotonic time of the write
    uint8_t portValue = 0; // the data-register byte written
    bool blink = true; // the BLINK line at that time (high = phase 0)
};

// Keeps the newest `capacity` samples: a long stream overwrites the oldest instead of growing.
// The buffer is allocated once, by start() or setCapacity(), never by record().
class LogicTrace
{
public:
    static constexpr size_t DefaultCapacity = size_t(1) << 18; // 4 MiB of samples

    explicit LogicTrace(size_t capacity = DefaultCapacity) : m_capacity(capacity ? capacity : 1) {}

    // Empties the trace, allocating its buffer if needed; recording time counts from `startNs`.
    void start(int64_t startNs);
    // Changes the size; a different size empties the trace.
    void setCapacity(size_t capacity);

    void record(int64_t timeNs, uint8_t portValue, bool blink)
    {
        if (m_buffer.empty())
            return; // not started
        m_buffer[m_next] = TraceSample{timeNs, portValue, blink};
        m_next = m_next + 1 == m_buffer.size() ? 0 : m_next + 1;
        if (m_size < m_buffer.size())
            ++m_size;
        else
            ++m_dropped;
    }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    // Oldest first.
    const TraceSample &at(size_t i) const
    {
        const size_t first = m_size < m_buffer.size() ? 0 : m_next;
        const size_t pos = first + i;
        return m_buffer[pos < m_buffer.size() ? pos : pos - m_buffer.size()];
    }
    const TraceSample &newest() const { return at(m_size - 1); }
    // Samples overwritten because the buffer was full.
    uint64_t dropped() const { return m_dropped; }
    int64_t startNs() const { return m_startNs; }

private:
    size_t m_capacity;
    std::vector<TraceSample> m_buffer;
    size_t m_next = 0;
    size_t m_size = 0;
    uint64_t m_dropped = 0;
    int64_t m_startNs = 0;
};
