// Each row of the replay's list in words, made when the view asks for it.
#include "ui/virtual_bench/replay_write_model.h"

#include "core/registers/register_words.h"
#include "core/replay/replay_time.h"
#include "core/replay/replay_timeline.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <limits>

// Turns rows of the replay's timeline into table cells on request, keeping no text of its own. A
// view asks data() for a cell, ReplayRows finds which write or fault the row stands for, and the
// entry is read from the timeline and put into words. reset and setFaultsOnly change what the rows
// mean, so both do it inside a model reset, which makes views drop their indexes and ask again.
// The timeline is held by pointer and has to outlive its use here.
void ReplayWriteModel::reset(const ReplayTimeline *timeline, const TimeUnit &unit, bool sampled, bool faultsOnly)
{
    beginResetModel();
    m_timeline = timeline;
    m_unit = unit;
    m_sampled = sampled;
    m_rows.reset(timeline, faultsOnly);
    endResetModel();
}

void ReplayWriteModel::setFaultsOnly(bool faultsOnly)
{
    // A reset costs the views their selection, so asking for the filter already in force does
    // nothing.
    if (faultsOnly == m_rows.faultsOnly())
        return;
    beginResetModel();
    m_rows.reset(m_timeline, faultsOnly);
    endResetModel();
}

int ReplayWriteModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A view counts rows in an int; a capture with more is shown as far as that reaches.
    return int(std::min<size_t>(m_rows.count(), size_t(std::numeric_limits<int>::max())));
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ReplayWriteModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ReplayWriteModel::data(const QModelIndex &index, int role) const
{
    // This has to come before the row lookup, which reads the timeline and takes the row to be in
    // range.
    if (!m_timeline || !index.isValid() || size_t(index.row()) >= m_rows.count())
        return {};
    // Times right-aligned in their column, a fault's as a write's.
    if (role == Qt::TextAlignmentRole && index.column() == Time)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Looked up again for each cell and role asked for. With writes shown this is a binary search
    // over the faults, so its cost hardly grows with the capture.
    const ReplayRows::Row row = m_rows.at(size_t(index.row()));
    if (row.fault) {
        const ReplayFault &f = m_timeline->faults()[row.index];
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case Time:
                return QString::fromStdString(timeText(f.time, m_unit));
            case Chip:
                return QStringLiteral("fault");
            case Register:
                return QString::fromStdString(std::string(faultKindName(f.kind)));
            case Value:
                return QString::fromStdString(faultText(f, m_unit, m_sampled));
            default:
                return {};
            }
        case Qt::ToolTipRole:
            // The tooltip is the same in each column of a fault's row, so the time and the full
            // text can be read wherever the pointer is.
            return QString::fromStdString(timeText(f.time, m_unit) + ": " + faultText(f, m_unit, m_sampled));
        case Qt::ForegroundRole:
            return QBrush(QColor(0xb0, 0x00, 0x00));
        case Qt::BackgroundRole:
            return QBrush(QColor(0xff, 0xe4, 0xe0));
        case Qt::FontRole: {
            // Only the word "fault" is bold; the other columns keep the view's own font.
            if (index.column() != Chip)
                return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        default:
            return {};
        }
    }
    const ReplayWrite &w = m_timeline->writes()[row.index];
    // A write's tooltip is its cell's text, which helps where a column is too narrow for it.
    // Colours and font are left to the view.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Time:
        return QString::fromStdString(timeText(w.time, m_unit));
    case Chip:
        return QString::fromStdString(chipText(w.bus, w.chip));
    case Register:
        return QString::fromStdString(registerName(w.address));
    case Value:
        return QString::fromStdString(valueText(w));
    default:
        return {};
    }
}

QVariant ReplayWriteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows get no header text, only the columns do.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return QStringLiteral("Time");
    case Chip:
        return QStringLiteral("Chip");
    case Register:
        return QStringLiteral("Register");
    case Value:
        return QStringLiteral("Value");
    default:
        return {};
    }
}
