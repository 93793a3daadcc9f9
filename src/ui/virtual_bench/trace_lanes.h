// Drawing one line of a trace from its per-pixel-column summary, as the command trace and the replay trace both draw it.
#pragma once

#include "core/capture/trace_summary.h"

#include <QColor>

#include <cstdint>
#include <vector>

class QPainter;

// The line `bit` of `columns` (column c at x = left + c): its level as a stroke at `high` or
// `low`, a vertical stroke where it changes within one column, and a solid band over neighbouring
// columns that all change (as an analyser shows edges closer than it can draw). Costs the columns.
void drawTraceLane(QPainter &p, const std::vector<TraceColumn> &columns, uint8_t bit, double left, double high,
                   double low, const QColor &colour);
