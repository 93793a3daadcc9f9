// The port status strip: the status line's words and colour, trying again, opening the chooser.
#include "ui/virtual_bench/port_status_strip.h"

#include "core/bus/bus.h"
#include "core/ports/port_chooser.h"
#include "core/registers/hex_text.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/virtual_bench/panel_address.h"
#include "words/port_words.h"

#include <QHBoxLayout>
#include <QPushButton>

PortStatusStrip::PortStatusStrip(Bus &bus, QWidget *parent) : QWidget(parent), m_bus(bus), m_chooser(bus.chooser())
{
    setObjectName("portStatus");
    // A device path or an adapter's name can be longer than the window is wide: it never widens it.
    lblPortStatus = new WrappedLabel(QString(), this);
    lblPortStatus->setObjectName("lblPortStatus");
    lblPortStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPortStatus->setMargin(6);
    lblPortStatus->setAutoFillBackground(true);
    // A failed or lost real port is tried again on request (after following the remedy).
    cmdTryAgain = new QPushButton(QStringLiteral("Try again"), this);
    cmdTryAgain->setObjectName("cmdTryAgain");
    cmdTryAgain->setToolTip(QStringLiteral("Tries the chosen hardware for this address again"));
    cmdTryAgain->setEnabled(false); // only while the chosen hardware has failed
    cmdHardware = new QPushButton(QStringLiteral("Hardware…"), this);
    cmdHardware->setObjectName("cmdHardware");
    cmdHardware->setToolTip(QStringLiteral("Chooses the hardware that serves this address, or the simulated port"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblPortStatus, 1);
    row->addWidget(cmdTryAgain, 0, Qt::AlignTop);
    row->addWidget(cmdHardware, 0, Qt::AlignTop);
    connect(cmdTryAgain, &QPushButton::clicked, this, &PortStatusStrip::cmdTryAgain_Click);
    connect(cmdHardware, &QPushButton::clicked, this, &PortStatusStrip::cmdHardware_Click);
}

void PortStatusStrip::setHardwareChooser(const BackendEditors *editors, SavedChoices *store)
{
    m_editors = editors;
    m_store = store;
}

void PortStatusStrip::refresh()
{
    const int32_t base = panelAddress(m_bus.state());
    const PortChoice *choice = m_chooser.choice(base);
    std::string line;
    bool real = false;
    cmdTryAgain->setEnabled(choice && choice->fault.failed());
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
