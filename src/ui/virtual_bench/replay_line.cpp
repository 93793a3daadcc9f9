// The replay's line: its text, progress, Cancel and Close replay, shown as the replay goes.
#include "ui/virtual_bench/replay_line.h"

#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/wrapping_row.h"

#include <QProgressBar>
#include <QPushButton>

ReplayLine::ReplayLine(QWidget *parent) : QWidget(parent)
{
    setObjectName("replayLine");
    // The text, and beside it where the window is wide enough, else under it, the progress and
    // the buttons: the line never makes the window wider.
    auto *layout = new WrappingRow(this);
    layout->setTextFirst(true);
    // A capture's name can be longer than the window is wide: it never widens it.
    lblReplay = new WrappedLabel({}, this);
    lblReplay->setObjectName("lblReplay");
    prgReading = new QProgressBar(this);
    prgReading->setObjectName("prgReading");
    prgReading->setRange(0, 1000);
    prgReading->setTextVisible(false);
    prgReading->setMaximumWidth(160);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName("cmdCancelReading");
    cmdCloseReplay = new QPushButton(QStringLiteral("Close replay"), this);
    cmdCloseReplay->setObjectName("cmdCloseReplay");
    layout->addWidget(lblReplay);
    layout->addWidget(prgReading);
    layout->addWidget(cmdCancel);
    layout->addWidget(cmdCloseReplay);
    connect(cmdCancel, &QPushButton::clicked, this, &ReplayLine::cancelClicked);
    connect(cmdCloseReplay, &QPushButton::clicked, this, &ReplayLine::closeClicked);
    clear();
}

void ReplayLine::showReading(const QString &text)
{
    lblReplay->setStyleSheet({});
    lblReplay->setText(text);
    prgReading->setValue(0);
    prgReading->show();
    cmdCancel->show();
    show();
}

void ReplayLine::setProgress(int permille)
{
    if (prgReading->value() != permille)
        prgReading->setValue(permille);
}

void ReplayLine::showReplay(const QString &summary, bool problem)
{
    prgReading->hide();
    cmdCancel->hide();
    cmdCloseReplay->show();
    lblReplay->setStyleSheet(problem ? QStringLiteral("color: #c00000") : QString());
    lblReplay->setText(summary);
    show();
}

void ReplayLine::showProblem(const QString &problem)
{
    prgReading->hide();
    cmdCancel->hide();
    cmdCloseReplay->hide();
    lblReplay->setStyleSheet(QStringLiteral("color: #c00000"));
    lblReplay->setText(problem);
    show();
}

void ReplayLine::clear()
{
    lblReplay->clear();
    prgReading->hide();
    cmdCancel->hide();
    cmdCloseReplay->hide();
    hide();
}
