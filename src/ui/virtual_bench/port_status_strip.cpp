// The port status strip: the status line's words and colour, trying again, opening the chooser.
#include "ui/virtual_bench/port_status_strip.h"

#include "core/bus/bus.h"
#include "core/ports/port_chooser.h"
#include "core/registers/hex_text.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/virtual_bench/panel_address.h"
#include "ui/virtual_bench/scroll_pane.h"
#include "words/port_words.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

PortStatusStrip::PortStatusStrip(Bus &bus, QWidget *parent) : QWidget(parent), m_bus(bus), m_chooser(bus.chooser())
{
    setObjectName("portStatus");
    // A device path or an adapter's name can be longer than the window is wide: it never widens
    // it, and a remedy's file name is read whole.
    auto *label = new WrappedLabel(QString());
    label->setBreakLongWords(true);
    lblPortStatus = label;
    lblPortStatus->setObjectName("lblPortStatus");
    lblPortStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPortStatus->setMargin(6);
    lblPortStatus->setAutoFillBackground(true);
    statusArea = new ScrollPane(this);
    statusArea->setObjectName("statusArea");
    statusArea->setWidget(lblPortStatus);
    // A failed or lost real port is tried again on request (after following the remedy).
    cmdTryAgain = new QPushButton(QStringLiteral("Try again"), this);
    cmdTryAgain->setObjectName("cmdTryAgain");
    cmdTryAgain->setToolTip(QStringLiteral("Tries the chosen hardware for this address again."));
    cmdTryAgain->setEnabled(false); // only while the chosen hardware has failed
    cmdHardware = new QPushButton(QStringLiteral("Hardware…"), this);
    cmdHardware->setObjectName("cmdHardware");
    cmdHardware->setToolTip(QStringLiteral("Chooses the hardware that serves this address, or the simulated port."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(statusArea, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdTryAgain);
    buttons->addWidget(cmdHardware);
    layout->addLayout(buttons);
    connect(cmdTryAgain, &QPushButton::clicked, this, &PortStatusStrip::cmdTryAgain_Click);
    connect(cmdHardware, &QPushButton::clicked, this, &PortStatusStrip::cmdHardware_Click);
}

void PortStatusStrip::setHardwareChooser(const BackendEditors *editors, SavedChoices *store)
{
    m_editors = editors;
    m_store = store;
}

int PortStatusStrip::buttonsHeight() const
{
    return std::max(cmdTryAgain->sizeHint().height(), cmdHardware->sizeHint().height());
}

int PortStatusStrip::chromeHeight() const
{
    // Round the status's lines in sight: the focus ring, the frame, the label's top margin (the
    // bottom one scrolls into sight with the last line).
    return 2 * ScrollPane::FocusRing + 2 * statusArea->frameWidth() + lblPortStatus->margin();
}

int PortStatusStrip::statusHeight(int width, int lines) const
{
    const int whole = statusArea->fullHeight(width);
    if (lines <= 0)
        return whole;
    return std::min(whole, lines * lblPortStatus->fontMetrics().lineSpacing() + chromeHeight());
}

int PortStatusStrip::statusHeightWithin(int width, int height) const
{
    const int whole = statusArea->fullHeight(width);
    if (height >= whole)
        return whole;
    const int line = lblPortStatus->fontMetrics().lineSpacing();
    return chromeHeight() + std::max(1, (height - chromeHeight()) / line) * line;
}

int PortStatusStrip::heightWith(int status) const
{
    return status + std::max(0, layout()->spacing()) + buttonsHeight();
}

void PortStatusStrip::setStatusHeight(int height)
{
    if (statusArea->minimumHeight() != height || statusArea->maximumHeight() != height)
        statusArea->setFixedHeight(height);
}

void PortStatusStrip::refresh()
{
    const int32_t base = panelAddress(m_bus.state());
    const PortChoice *choice = m_chooser.choice(base);
    std::string line;
    bool real = false;
    cmdTryAgain->setEnabled(m_chooser.canTryAgain(base));
    if (choice) {
        line = portStatusLine(*choice, ActionWords::window());
        real = choice->real();
        // What the serving backend tells besides (a chip that did not answer, with its count),
        // a line each.
        if (const std::string notes = portNoticesText(m_chooser.notices(base), ActionWords::window()); !notes.empty())
            line += "\n" + notes;
    } else {
        line = "Port 0x" + hexText(unsigned(base)) + ": not used yet.";
    }
    if (line == m_status)
        return;
    m_status = line;
    lblPortStatus->setText(QString::fromStdString(line));
    QPalette pal = lblPortStatus->palette();
    pal.setColor(QPalette::Window, real ? QColor(214, 240, 214) : QColor(255, 236, 200));
    pal.setColor(QPalette::WindowText, Qt::black);
    lblPortStatus->setPalette(pal);
}

void PortStatusStrip::cmdTryAgain_Click()
{
    m_chooser.retry(panelAddress(m_bus.state()));
    refresh();
    emit choiceChanged();
}

void PortStatusStrip::cmdHardware_Click()
{
    static const BackendEditors none;
    auto *dialog =
        new HardwareDialog(m_chooser, panelAddress(m_bus.state()), m_editors ? *m_editors : none, m_store, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is made when the dialog is accepted; the status line shows it at once.
    connect(dialog, &QDialog::accepted, this, [this] {
        refresh();
        emit choiceChanged();
    });
    dialog->open();
}
