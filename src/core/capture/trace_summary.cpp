// Summarising a command's wires and decoded items per pixel column of a view.
#include "core/capture/trace_summary.h"

#include <algorithm>
#include <cmath>

void TraceSummary::setCommand(const uint8_t *values, size_t count, uint8_t before, const LineMasks &masks)
{
    m_values.assign(values, values + count);
    m_before = before;
    m_table = wireTable(masks);
    m_labels = annotateCommand(values, count, before, masks);
    // Each lane in write order: the items of a lane tile its writes, so both their first and their
    // last writes ascend, and the ones in view are found by a binary search.
    std::stable_sort(m_labels.begin(), m_labels.end(), [](const TraceLabel &a, const TraceLabel &b) {
        return a.lane != b.lane ? a.lane < b.lane : a.first < b.first;
    });
    m_firstI2cLabel = size_t(std::partition_point(m_labels.begin(), m_labels.end(),
                                                  [](const TraceLabel &l) { return l.lane == TraceLabel::Spi; })
                             - m_labels.begin());
    m_columns.clear();
    m_boxes.clear();
}

uint8_t TraceSummary::levelsBefore(size_t index) const
{
    return m_table[index == 0 ? m_before : m_values[std::min(index, m_values.size()) - 1]];
}

void TraceSummary::summarise(double firstWrite, double pixelsPerWrite, int width)
{
    m_columns.clear();
    m_boxes.clear();
    if (m_values.empty() || width <= 0 || !(pixelsPerWrite > 0))
        return;
    summariseColumns(firstWrite, pixelsPerWrite, width);
    summariseLabels(firstWrite, pixelsPerWrite, width);
}

void TraceSummary::summariseColumns(double firstWrite, double pixelsPerWrite, int width)
{
    const size_t count = m_values.size();
    // A change happens where a write begins: column x holds the changes of the writes that begin
    // at or right of its left edge and left of the next column's. The same edge function for both
    // sides gives every write to exactly one column, whatever the rounding.
    const auto edge = [&](int x) {
        const double at = std::ceil(firstWrite + double(x) / pixelsPerWrite);
        return at <= 0 ? size_t(0) : at >= double(count) ? count : size_t(at);
    };
    const double reach = std::ceil((double(count) - firstWrite) * pixelsPerWrite);
    const int columns = int(std::clamp(reach, 0.0, double(width)));
    m_columns.reserve(size_t(columns));
    size_t i = edge(0);
    uint8_t level = levelsBefore(i);
    for (int x = 0; x < columns; ++x) {
        TraceColumn column{level, level, 0};
        for (const size_t end = edge(x + 1); i < end; ++i) {
            const uint8_t next = m_table[m_values[i]];
            column.changed |= uint8_t(next ^ level);
            level = next;
        }
        column.leave = level;
        m_columns.push_back(column);
    }
}

void TraceSummary::summariseLabels(double firstWrite, double pixelsPerWrite, int width)
{
    const double right = double(width);
    const auto lanes = {std::pair(m_labels.begin(), m_labels.begin() + ptrdiff_t(m_firstI2cLabel)),
                        std::pair(m_labels.begin() + ptrdiff_t(m_firstI2cLabel), m_labels.end())};
    for (const auto &[begin, end] : lanes) {
        TraceBox group;
        bool open = false;
        const auto close = [&] {
            if (open)
                m_boxes.push_back(group);
            open = false;
        };
        auto it =
            std::partition_point(begin, end, [&](const TraceLabel &l) { return double(l.last + 1) <= firstWrite; });
        for (; it != end; ++it) {
            const double x0 = (double(it->first) - firstWrite) * pixelsPerWrite;
            if (x0 >= right)
                break;
            const double x1 = (double(it->last + 1) - firstWrite) * pixelsPerWrite;
            const TraceBox box{it->lane, std::max(0.0, x0), std::min(right, x1), size_t(it - m_labels.begin()), 1};
            if (x1 - x0 >= MinBoxPixels) {
                close();
                m_boxes.push_back(box);
            } else if (open && box.x0 - group.x1 <= 1.0) {
                group.x1 = std::max(group.x1, box.x1);
                ++group.count;
            } else {
                close();
                group = box;
                open = true;
            }
        }
        close();
    }
}
