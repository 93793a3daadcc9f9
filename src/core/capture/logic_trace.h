// Time-stamped port writes handed from the write path to the recorder's thread, in a fixed ring.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

struct TraceSample {
    int64_t sinceStartNs = 0; // time since the recording began
    uint8_t portValue = 0; // the data-register byte written
    bool blink = true; // the BLINK line at that time (high = phase 0)
    bool blinkOnly = false; // a BLINK change between writes, not a port write
};

// One thread records, one other thread takes: a single-producer single-consumer ring of packed
// samples (8 bytes each). The buffer is allocated by allocate(), with its pages mapped in at once
// (the write path then never faults one in, and mapping them in one call is many times faster than
// touching them one by one), never on the write path. A full ring refuses a sample instead of
// overwriting one the taker has not reached: the caller decides whether to wait (see hasRoom) or
// to count it lost.
class LogicTrace
{
public:
    LogicTrace() = default;
    ~LogicTrace() { release(); }
    LogicTrace(const LogicTrace &) = delete;
    LogicTrace &operator=(const LogicTrace &) = delete;

    // Empties the trace and sizes it for at least `capacity` samples (rounded up to a power of
    // two). Only while nobody records or takes. False (errno set) when the memory is not there.
    bool allocate(size_t capacity);
    // Frees the buffer.
    void release();
    size_t capacity() const { return m_size; }

    // --- the recording thread

    // False when the ring is full (the sample is not kept).
    bool record(const TraceSample &s)
    {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        if (w - m_readSeen == m_size) {
            m_readSeen = m_read.load(std::memory_order_acquire);
            if (w - m_readSeen == m_size)
                return false;
        }
        m_slots[w & m_mask] = pack(s);
        m_write.store(w + 1, std::memory_order_release);
        return true;
    }
    bool hasRoom()
    {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        if (w - m_readSeen < m_size)
            return true;
        m_readSeen = m_read.load(std::memory_order_seq_cst);
        return w - m_readSeen < m_size;
    }

    // --- the taking thread

    // The samples recorded and not yet taken, oldest first: `first`, then `second` when the ring
    // wraps. Call consume() once done with them.
    struct Pending {
        std::span<const uint64_t> first, second;
        size_t size() const { return first.size() + second.size(); }
    };
    Pending pending() const;
    // Gives the oldest `n` pending samples' slots back to the recording thread.
    void consume(size_t n) { m_read.store(m_read.load(std::memory_order_relaxed) + n, std::memory_order_seq_cst); }
    bool isEmpty() const { return m_read.load(std::memory_order_relaxed) == m_write.load(std::memory_order_acquire); }

    static uint64_t pack(const TraceSample &s)
    {
        const uint64_t ns = s.sinceStartNs > 0 ? uint64_t(s.sinceStartNs) & kTimeMask : 0;
        return ns << 10 | uint64_t(s.blinkOnly) << 9 | uint64_t(s.blink) << 8 | s.portValue;
    }
    static TraceSample unpack(uint64_t word)
    {
        return {int64_t(word >> 10), uint8_t(word), ((word >> 8) & 1) != 0, ((word >> 9) & 1) != 0};
    }

private:
    static constexpr uint64_t kTimeMask = (uint64_t(1) << 54) - 1; // 208 days of nanoseconds

    uint64_t *m_slots = nullptr;
    size_t m_size = 0;
    size_t m_mask = 0;
    // Each index on its own cache line: the two threads write one each.
    alignas(64) std::atomic<uint64_t> m_write{0};
    uint64_t m_readSeen = 0; // the recording thread's last look at m_read
    alignas(64) std::atomic<uint64_t> m_read{0};
};
