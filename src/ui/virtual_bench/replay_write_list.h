// The replay's list of register writes and frame faults, the one at the time cursor selected, a row clicked moving the cursor there.
#pragma once

#include "core/replay/capture_stream.h"
#include "ui/virtual_bench/replay_write_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QTableView;
class ReplayCursor;
class ReplayTimeline;

class ReplayWriteList : public QWidget
{
    Q_OBJECT
public:
    explicit ReplayWriteList(ReplayCursor &cursor, QWidget *parent = nullptr);

    // The replay's writes and faults (null: none); the filter is turned off.
    void setReplay(const ReplayTimeline *timeline, const TimeUnit &unit, bool sampled);
    // The row selected (-1: none), and what it is.
    int selectedRow() const;
    const ReplayWriteModel &model() const { return m_model; }

    QTableView *table = nullptr;
    QCheckBox *chkFaultsOnly = nullptr;

private:
    void cursorMoved();
    void rowChosen(int row);
    void faultsOnlyToggled(bool on);

    ReplayCursor &m_cursor;
    ReplayWriteModel m_model;
    const ReplayTimeline *m_timeline = nullptr;
    bool m_selecting = false; // the cursor is selecting its row: no row chosen by the user
};
