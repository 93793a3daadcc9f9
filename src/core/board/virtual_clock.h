// The time the virtual chips run on: the monotonic clock, or a time a test sets.
#pragma once

#include <cstdint>

class VirtualClock
{
public:
    // Nanoseconds on the monotonic clock, or the set time once set() has been called.
    int64_t nowNs() const { return m_manual ? m_manualNs : monotonicNs(); }
    // Stops the clock at `ns`; from now on only set() and advance() move it.
    void set(int64_t ns)
    {
        m_manual = true;
        m_manualNs = ns;
    }
    void advance(int64_t ns) { set(nowNs() + ns); }
    // Back to the monotonic clock.
    void useMonotonic() { m_manual = false; }
    bool isSet() const { return m_manual; }

    static int64_t monotonicNs();

private:
    bool m_manual = false;
    int64_t m_manualNs = 0;
};
