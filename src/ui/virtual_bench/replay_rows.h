// The rows of the replay's list: its register writes and frame faults in time order, or the faults alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class ReplayTimeline;

// Writes and faults each keep their own order; a fault comes after the writes of its time (a
// frame's fault is found as LOAD rises, when its writes are taken). No table is built: a row is
// found from the two lists by binary search, so a million writes cost nothing more here.
class ReplayRows
{
public:
    struct Row {
        bool fault = false;
        size_t index = 0; // into the timeline's writes or faults
        bool operator==(const Row &) const = default;
    };

    // Rows of `timeline` (null: none), all of them or the faults alone.
    void reset(const ReplayTimeline *timeline, bool faultsOnly);
    bool faultsOnly() const { return m_faultsOnly; }

    size_t count() const;
    Row at(size_t row) const;
    size_t rowOfWrite(size_t write) const;
    size_t rowOfFault(size_t fault) const;
    // The row a cursor at `time` selects: that of the write it is on where it was put on one
    // (`write`, `onWrite`), else the last row at or before its time (a fault of that time comes
    // after its writes); none (count()) before the first. With the faults alone, the last fault
    // at or before its time.
    size_t rowAt(int64_t time, std::optional<size_t> write, bool onWrite) const;

private:
    const ReplayTimeline *m_timeline = nullptr;
    bool m_faultsOnly = false;
};
