// Mapping the trace ring and finding its pending samples.
#include "core/capture/logic_trace.h"

#include <algorithm>
#include <bit>
#include <sys/mman.h>

// Sizes the ring to a power of two, so that masking the running counters gives a slot, and hands
// pending samples out as at most two runs.
bool LogicTrace::allocate(size_t capacity)
{
    const size_t size = std::bit_ceil(capacity ? capacity : 1);
    if (size != m_size) {
        // The old ring goes first, so a failed mapping leaves capacity 0 and record() refuses
        // samples.
        release();
        void *p = ::mmap(nullptr, size * sizeof(uint64_t), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        m_slots = static_cast<uint64_t *>(p);
        m_size = size;
    }
    m_mask = size - 1;
    m_write.store(0);
    m_read.store(0);
    m_readSeen = 0;
    return true;
}

void LogicTrace::release()
{
    if (m_slots)
        ::munmap(m_slots, m_size * sizeof(uint64_t));
    m_slots = nullptr;
    m_size = m_mask = 0;
    m_write.store(0);
    m_read.store(0);
    m_readSeen = 0;
}

LogicTrace::Pending LogicTrace::pending() const
{
    const uint64_t r = m_read.load(std::memory_order_relaxed);
    const uint64_t w = m_write.load(std::memory_order_acquire);
    const size_t at = size_t(r & m_mask);
    const size_t total = size_t(w - r);
    // With 8 slots, r = 6 and w = 9, two samples come from slot 6 on and one from slot 0.
    const size_t first = std::min(total, m_size - at);
    return {{m_slots + at, first}, {m_slots, total - first}};
}
