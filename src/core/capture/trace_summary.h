// One command's port writes as a trace view draws them: per-pixel-column summaries of the wires and of the decoded items.
#pragma once

#include "core/capture/trace_annotation.h"
#include "core/protocol/wire_levels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One pixel column of the view, for the five lines as Wire:: bits: the levels where the column
// begins and where it ends, and the lines that change inside it (a line may change and change
// back: then it is in `changed` with the same level at both edges).
struct TraceColumn {
    uint8_t enter = 0;
    uint8_t leave = 0;
    uint8_t changed = 0;
    bool operator==(const TraceColumn &) const = default;
};

// A decoded item as drawn, in pixels from the view's left edge: one item wide enough for its own
// box, or a run of neighbouring items each too narrow to tell apart, drawn as one.
struct TraceBox {
    TraceLabel::Lane lane = TraceLabel::Spi;
    double x0 = 0, x1 = 0;
    size_t label = 0; // its (first) item in labels()
    size_t count = 1; // items it stands for
    bool operator==(const TraceBox &) const = default;
};

// Holds the command (one byte a write: the port value) and its decoded items, and summarises
// them for a view: write index i spans the view's pixels from (i - firstWrite) x pixelsPerWrite
// to the next write's. A summary is made when the command or the view changes (a zoom step, a
// scroll, a resize), by one pass over the writes in view; drawing it costs the columns, not the
// writes, so a repaint costs the same for one frame as for a 16-chip font upload.
class TraceSummary
{
public:
    // An item narrower than this many pixels is merged with its narrow neighbours.
    static constexpr double MinBoxPixels = 3.0;

    // A new command: its port values (copied), the data register before them, the wiring.
    void setCommand(const uint8_t *values, size_t count, uint8_t before, const LineMasks &masks = {});
    const std::vector<uint8_t> &values() const { return m_values; }
    uint8_t before() const { return m_before; }
    // The decoded items, SPI words first, then I2C parts, each lane in write order.
    const std::vector<TraceLabel> &labels() const { return m_labels; }

    // Summarises a view `width` pixels wide.
    void summarise(double firstWrite, double pixelsPerWrite, int width);
    // One entry per column from the view's left edge up to the command's end (none past it).
    const std::vector<TraceColumn> &columns() const { return m_columns; }
    // The items in view, each lane in write order, clipped to the view.
    const std::vector<TraceBox> &boxes() const { return m_boxes; }

private:
    uint8_t levelsBefore(size_t index) const; // the lines' levels before write `index`
    void summariseColumns(double firstWrite, double pixelsPerWrite, int width);
    void summariseLabels(double firstWrite, double pixelsPerWrite, int width);

    std::vector<uint8_t> m_values;
    uint8_t m_before = 0;
    WireTable m_table = wireTable();
    std::vector<TraceLabel> m_labels;
    size_t m_firstI2cLabel = 0;
    std::vector<TraceColumn> m_columns;
    std::vector<TraceBox> m_boxes;
};
