// The replay's register writes and frame faults as a table model, in the command line's words.
#pragma once

#include "core/replay/capture_stream.h"
#include "ui/virtual_bench/replay_rows.h"

#include <QAbstractTableModel>

class ReplayTimeline;

// Time, chip, register, value and what it means, as `kld-testbench-cli replay` prints each write;
// a fault's row holds its time, "fault", its kind and what it is in plain words, marked in red.
// Rows are made when shown, never stored: a capture of a million writes costs the timeline alone.
class ReplayWriteModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Chip, Register, Value, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // A new replay (null: none), its unit for the times; all rows or the faults alone.
    void reset(const ReplayTimeline *timeline, const TimeUnit &unit, bool sampled, bool faultsOnly);
    void setFaultsOnly(bool faultsOnly);
    const ReplayRows &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const ReplayTimeline *m_timeline = nullptr;
    TimeUnit m_unit;
    bool m_sampled = false;
    ReplayRows m_rows;
};
