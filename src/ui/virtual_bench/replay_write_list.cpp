// The replay's list: the table over the model, its selection following the cursor and the cursor following a row chosen.
#include "ui/virtual_bench/replay_write_list.h"

#include "core/replay/replay_time.h"
#include "core/replay/replay_timeline.h"
#include "ui/virtual_bench/replay_cursor.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// Shows the replay's writes and faults in a table and ties its selection to the shared time cursor
// in both directions. A cursor move selects the row that ReplayRows::rowAt finds, and a row chosen
// in the table moves the cursor to its write or fault. m_selecting is set while the cursor makes
// its selection, so that change is not sent back as a choice by the user. setReplay gives the
// model and this widget the same timeline, which both read by pointer, so it has to stay alive
// while it is shown.
ReplayWriteList::ReplayWriteList(ReplayCursor &cursor, QWidget *parent) : QWidget(parent), m_cursor(cursor)
{
    setObjectName("replayWriteList");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table = new QTableView(this);
    table->setObjectName("replayWrites");
    table->setModel(&m_model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    // Rows of one height, never measured one by one: a million of them cost nothing to lay out.
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics fm = fontMetrics();
    table->setColumnWidth(ReplayWriteModel::Time, fm.horizontalAdvance(QStringLiteral("00000.000000 ms")) + 12);
    table->setColumnWidth(ReplayWriteModel::Chip, fm.horizontalAdvance(QStringLiteral("0x5F (driver 16)")) + 12);
    table->setColumnWidth(ReplayWriteModel::Register, fm.horizontalAdvance(QStringLiteral("User-defined font")) + 12);
    table->setMinimumWidth(fm.averageCharWidth() * 28);
    layout->addWidget(table, 1);
    chkFaultsOnly = new QCheckBox(QStringLiteral("Frame faults only"), this);
    chkFaultsOnly->setObjectName("chkFaultsOnly");
    layout->addWidget(chkFaultsOnly);

    connect(chkFaultsOnly, &QCheckBox::toggled, this, &ReplayWriteList::faultsOnlyToggled);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        // Arrow keys in the table arrive here as well as clicks. A cleared selection gives an
        // invalid index, which is no choice.
        if (!m_selecting && current.isValid())
            rowChosen(current.row());
    });
    // A click on the row already current moves the cursor back to it too.
    connect(table, &QTableView::clicked, this, [this](const QModelIndex &index) { rowChosen(index.row()); });
    connect(&m_cursor, &ReplayCursor::moved, this, &ReplayWriteList::cursorMoved);
}

void ReplayWriteList::setReplay(const ReplayTimeline *timeline, const TimeUnit &unit, bool sampled)
{
    m_timeline = timeline;
    // Without this, unticking the box would run faultsOnlyToggled, which works on the model while
    // it still holds the previous replay.
    const QSignalBlocker blocker(chkFaultsOnly);
    chkFaultsOnly->setChecked(false);
    const size_t faults = timeline ? timeline->faults().size() : 0;
    chkFaultsOnly->setText(QStringLiteral("Frame faults only (%1)").arg(faults));
    chkFaultsOnly->setEnabled(faults > 0);
    m_model.reset(timeline, unit, sampled, false);
    // The chip column as wide as its chips' names, the time column as the capture's last time.
    if (timeline && !timeline->writes().empty()) {
        // One I2C write is enough to need the wider text, as the column is shared by all the
        // chips.
        const bool bus = std::any_of(timeline->writes().begin(), timeline->writes().end(),
                                     [](const ReplayWrite &w) { return w.bus == ChipGroup::I2c; });
        table->setColumnWidth(
            ReplayWriteModel::Chip,
            fontMetrics().horizontalAdvance(bus ? QStringLiteral("0x5F (driver 16)") : QStringLiteral("chip 16")) + 16);
        // Both lists are in time order, so the last time is at the end of one of them. INT64_MIN
        // stands in for an empty fault list and loses to the write's time.
        const int64_t last = std::max(timeline->writes().back().time,
                                      timeline->faults().empty() ? INT64_MIN : timeline->faults().back().time);
        table->setColumnWidth(ReplayWriteModel::Time,
                              fontMetrics().horizontalAdvance(QString::fromStdString(timeText(last, unit))) + 16);
    }
    // The model's reset dropped the selection, so the row for the cursor's present time is
    // selected anew; without a timeline this does nothing.
    cursorMoved();
}

void ReplayWriteList::faultsOnlyToggled(bool on)
{
    m_model.setFaultsOnly(on);
    // The same cursor has another row number, or none, once the writes are filtered out or back
    // in.
    cursorMoved();
}

int ReplayWriteList::selectedRow() const
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ReplayWriteList::cursorMoved()
{
    if (!m_timeline)
        return;
    const size_t row = m_model.rows().rowAt(m_cursor.time(), m_cursor.write(), m_cursor.onWrite());
    m_selecting = true;
    // rowAt gives count() for no row. The second test covers rows past what an int can number,
    // which the model doesn't show and the cast below couldn't hold.
    if (row >= m_model.rows().count() || row >= size_t(m_model.rowCount())) {
        // This drops the current row as well as the selection, so choosing that same row
        // afterwards counts as a change again.
        table->selectionModel()->clear();
    } else {
        const QModelIndex index = m_model.index(int(row), 0);
        table->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->scrollTo(index);
    }
    m_selecting = false;
}

void ReplayWriteList::rowChosen(int row)
{
    if (!m_timeline || row < 0 || size_t(row) >= m_model.rows().count())
        return;
    const ReplayRows::Row r = m_model.rows().at(size_t(row));
    // A fault is reached by its time alone, while a write is reached by its index, since several
    // writes can share one time and the time wouldn't tell which was chosen.
    if (r.fault)
        m_cursor.setTime(m_timeline->faults()[r.index].time);
    else
        m_cursor.toWrite(r.index);
}
