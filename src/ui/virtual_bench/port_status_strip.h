// The Virtual Bench's port status strip: how the panel's port is served, with "Try again" and "Hardware…".
#pragma once

#include <QWidget>

#include <string>

class BackendEditors;
class Bus;
class PortChooser;
class QLabel;
class QPushButton;
class SavedChoices;

// Tells how the port access serves the panel's address (and what the serving backend has to
// tell besides), offers "Try again" while the chosen hardware has failed, and opens the hardware
// chooser. The choice itself is the port access's: this strip only asks for it.
class PortStatusStrip : public QWidget
{
    Q_OBJECT
public:
    explicit PortStatusStrip(Bus &bus, QWidget *parent = nullptr);

    // What "Hardware…" offers: the backends' editors, and where a choice is saved (null: not
    // saved). Without editors the chooser lists the devices alone.
    void setHardwareChooser(const BackendEditors *editors, SavedChoices *store);
    // Shows the status as it is now (nothing is redrawn when it is unchanged).
    void refresh();

    QLabel *lblPortStatus = nullptr;
    QPushButton *cmdTryAgain = nullptr;
    QPushButton *cmdHardware = nullptr;

signals:
    // The address was tried again, or other hardware was chosen for it.
    void choiceChanged();

private:
    void cmdTryAgain_Click();
    void cmdHardware_Click();

    Bus &m_bus;
    PortChooser &m_chooser;
    const BackendEditors *m_editors = nullptr;
    SavedChoices *m_store = nullptr;
    std::string m_status;
};
