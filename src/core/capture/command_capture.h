// The port writes of the most recent command, kept for the bench's trace view.
#pragma once

#include "core/ports/port_access.h"
#include "core/protocol/port_wiring.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A command is the run of writes one handler makes before the event loop gets control back: a
// register write, an upload, the demonstration pattern, one pass of the test stream. The owner
// calls close() whenever the event loop runs; the first write after it empties the capture and
// starts the next command. The buffer is allocated once; writes beyond it are counted, not kept.
class CommandCapture final : public PortTap
{
public:
    static constexpr size_t DefaultCapacity = size_t(1) << 16;
    explicit CommandCapture(size_t capacity = DefaultCapacity) : m_values(capacity ? capacity : 1) {}

    void portWritten(int32_t, std::span<const uint8_t> values) override { feed(values); }
    void feed(std::span<const uint8_t> values)
    {
        if (values.empty())
            return;
        if (m_closed) {
            m_closed = false;
            m_size = 0;
            m_overflow = 0;
            m_before = m_last;
            ++m_commands;
        }
        const size_t kept = std::min(values.size(), m_values.size() - m_size);
        std::copy_n(values.data(), kept, m_values.data() + m_size);
        m_size += kept;
        m_overflow += values.size() - kept;
        m_last = values.back();
        m_writes += values.size();
    }
    void feed(uint8_t value) { feed(std::span<const uint8_t>(&value, 1)); }
    // Ends the current command; the next write begins a new one.
    void close() { m_closed = true; }

    const uint8_t *values() const { return m_values.data(); }
    size_t size() const { return m_size; }
    // Writes of this command that did not fit.
    uint64_t overflow() const { return m_overflow; }
    // The data register before the command's first write (where its wires start from).
    uint8_t before() const { return m_before; }
    // Change counters: every write, and every command begun.
    uint64_t writeCount() const { return m_writes; }
    uint64_t commandCount() const { return m_commands; }

private:
    std::vector<uint8_t> m_values;
    size_t m_size = 0;
    uint64_t m_overflow = 0;
    bool m_closed = true;
    uint8_t m_before = 0;
    uint8_t m_last = PortWiring::RestingData;
    uint64_t m_writes = 0;
    uint64_t m_commands = 0;
};
